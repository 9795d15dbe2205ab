// vek-fetch: the viewer's cloud client from the command line, for diagnosis. It reads
// ~/.vekawsconfig.ini as the viewer does; results go to stdout, Qt's log to stderr.
//
//   vek-fetch sign < TEXT                 signature of the input with PrivateKeyFile
//   vek-fetch get URL [--to PATH] [--timeout S] [--deadline S] [--limit BYTES]
//                                         an unsigned download: into memory, or into PATH;
//                                         BYTES bounds the body (default 16 MiB, 256 MiB
//                                         into a file); --timeout counts silence (30 s),
//                                         --deadline the whole transfer (5 min, 60 min into
//                                         a file). A failure prints "error N: meaning".
//   vek-fetch config                      the configuration as read (never the access key)
//   vek-fetch data NAME                   a signed download of the distribution's NAME
//   vek-fetch file NAME --folder DIR      the same into DIR, under NAME's last path segment
//   vek-fetch upload NAME --payload-file F [--count N]
//                                         N uploads of F's text, asked for at once
//   vek-fetch check-update --app NAME --version V [--timeout S]
//                                         one update check: "state <n>" per state change,
//                                         then "result <state> <0|1> <versionString>"
//
// Signed requests go to the configured distribution (DEFAULT_DISTRIBUTION, else the built-in
// one) or BASE_URL, signed with PrivateKeyFile and KeyPairId, as the viewer signs them.
// Exit code 0 done, 1 failed, 2 usage.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <map>

#include "common/aws/cpp/network_thread_exit.h"
#include "tools/common/help_option.h"
#include "tools/fetch/fetch_commands.h"

namespace {
const char kUsage[] =
    "usage: vek-fetch sign < TEXT\n"
    "       vek-fetch get URL [--to PATH] [--timeout SECONDS] [--deadline SECONDS]\n"
    "                         [--limit BYTES]\n"
    "       vek-fetch config\n"
    "       vek-fetch data NAME\n"
    "       vek-fetch file NAME --folder DIR\n"
    "       vek-fetch upload NAME --payload-file FILE [--count N]\n"
    "       vek-fetch check-update --app NAME --version VERSION [--timeout SECONDS]\n";
}  // namespace

int main(int argc, char** argv) {
    if (vektools::asksForHelp(argc, argv)) return vektools::printHelp(kUsage);
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("sign"), vekfetch::sign},
        {QStringLiteral("get"), vekfetch::get},
        {QStringLiteral("config"), vekfetch::config},
        {QStringLiteral("data"), vekfetch::data},
        {QStringLiteral("file"), vekfetch::file},
        {QStringLiteral("upload"), vekfetch::upload},
        {QStringLiteral("check-update"), vekfetch::checkUpdate},
    };
    const auto command = args.isEmpty() ? commands.end() : commands.find(args.takeFirst());
    int result = vekfetch::kExitUsage;
    if (command != commands.end()) result = command->second(args);
    // The command's network threads have been told to end; their exit frees their OpenSSL state.
    awaitNetworkThreadsExit();
    if (result == vekfetch::kExitUsage) std::fputs(kUsage, stderr);
    return result;
}
