// vek-fetch: the viewer's cloud client from the command line, for diagnosis. It reads
// ~/.vekawsconfig.ini as the viewer does; results go to stdout, Qt's log to stderr.
//
//   vek-fetch sign < TEXT                 signature of the input with PrivateKeyFile
//   vek-fetch get URL [--to PATH] [--timeout S] [--limit BYTES]
//                                         an unsigned download: into memory, or into PATH
//   vek-fetch config                      the configuration as read (never the access key)
//
// Exit code 0 done, 1 failed, 2 usage.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <map>

#include "tools/fetch/fetch_commands.h"

namespace {
const char kUsage[] =
    "usage: vek-fetch sign < TEXT\n"
    "       vek-fetch get URL [--to PATH] [--timeout SECONDS] [--limit BYTES]\n"
    "       vek-fetch config\n";
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("sign"), vekfetch::sign},
        {QStringLiteral("get"), vekfetch::get},
        {QStringLiteral("config"), vekfetch::config},
    };
    const auto command = args.isEmpty() ? commands.end() : commands.find(args.takeFirst());
    int result = vekfetch::kExitUsage;
    if (command != commands.end()) result = command->second(args);
    if (result == vekfetch::kExitUsage) std::fputs(kUsage, stderr);
    return result;
}
