/*
 * Shows a guide page or web address by trying the configured browser command first, then the
 * desktop's own opener, and emits browserUnavailable when both fail. open() and openWebAddress()
 * share that order. GuideLauncher starts the process and keeps watching it, so true from
 * startBrowser() means only that the program started; an early bad exit is reported later through
 * the owner. After handleWebAddresses(), web addresses given to QDesktopServices come back to this
 * helper, which openWithDesktop() has to allow for.
 */
#include "viewer/app/vek_guide_helper.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QUrl>

constexpr char VekGuideHelper::kTargetSectionKeyword[];
constexpr char VekGuideHelper::kBrowserSetting[];
constexpr char VekGuideHelper::kDefaultBrowser[];

namespace {
const char* const kWebSchemes[] = {"http", "https"};
// Qt looks the handler up by this name at run time, so it must match the slot openWebAddress(const
// QUrl&).
const char kWebHandlerSlot[] = "openWebAddress";
}  // namespace

QStringList GuideLauncher::browserCommandLine(const QString& command, const QString& url) {
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty()) return words;
    const QString placeholder = QStringLiteral("%1");
    bool replaced = false;
    // Word 0 is the program and is never substituted. Stopping after the first match leaves a "%1"
    // inside the inserted address alone. For example, "browser --tab %1" yields browser, --tab and
    // the address, while "xdg-open" has no placeholder and gets the address appended.
    for (int i = 1; i < words.size() && !replaced; ++i) {
        const int at = words[i].indexOf(placeholder);
        if (at < 0) continue;
        words[i].replace(at, placeholder.size(), url);
        replaced = true;
    }
    if (!replaced) words.append(url);
    return words;
}

bool GuideLauncher::startBrowser(const QString& url) const {
    QString command = QSettings().value(QLatin1String(VekGuideHelper::kBrowserSetting)).toString();
    if (command.trimmed().isEmpty()) command = QLatin1String(VekGuideHelper::kDefaultBrowser);
    QStringList words = browserCommandLine(command, url);
    if (words.isEmpty()) return false;
    const QString program = words.takeFirst();
    // Watched, not detached: xdg-open starts whatever it finds and ends with an error of its own
    // when there is no browser to find, which would otherwise go unseen.
    auto* process = new QProcess(owner_);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProgram(program);
    process->setArguments(words);
    process->start();
    // Blocks the calling thread until the program has started or failed, for at most 5000 ms.
    if (!process->waitForStarted(kStartWaitMs)) {
        delete process;
        return false;
    }
    QElapsedTimer started;
    started.start();
    VekGuideHelper* owner = owner_;
    // Using owner as the context drops this connection when the helper is destroyed. The copied
    // timer keeps its start time: exit code 3 after 200 ms is reported as no browser, the same
    // code after 20000 ms is not.
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), owner,
                     [owner, process, url, started](int code, QProcess::ExitStatus status) {
                         // A browser that ran for a while and ended badly did show the page.
                         const bool failedToOpen = (code != 0 || status != QProcess::NormalExit) &&
                                                   started.elapsed() < kLaunchWindowMs;
                         // Deferred because the process is still emitting finished at this point.
                         process->deleteLater();
                         if (failedToOpen) owner->reportNoBrowser(url);
                     });
    return true;
}

VekGuideHelper::VekGuideHelper(const QString& targetSection, QObject* parent)
    : QObject(parent),
      launcher_(new GuideLauncher(this)),
      guidePath_(QCoreApplication::applicationDirPath() + QStringLiteral("/Guide/") +
                 QStringLiteral("index.html")),
      targetSection_(targetSection) {}

VekGuideHelper::~VekGuideHelper() {
    if (!handlingWebAddresses_) return;
    for (const char* scheme : kWebSchemes) QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

QString VekGuideHelper::fragmentFor(const QString& section) const {
    // With the target section "preview", the keyword gives "#preview"; "#audio" stays as it is,
    // and an empty section gives no fragment, so the guide opens at its start.
    QString fragment = section == QLatin1String(kTargetSectionKeyword) ? targetSection_ : section;
    if (!fragment.isEmpty() && !fragment.startsWith(QLatin1Char('#'))) fragment.prepend('#');
    return fragment;
}

QString VekGuideHelper::guideUrl(const QString& section) const {
    return QUrl::fromLocalFile(guidePath_).toString() + fragmentFor(section);
}

void VekGuideHelper::open(const QString& section) {
    // The start page as much as a section: both honour the configured browser.
    const QString url = guideUrl(section);
    if (launcher_->startBrowser(url)) return;
    if (openWithDesktop(QUrl(url, QUrl::TolerantMode))) return;
    reportNoBrowser(url);
}

void VekGuideHelper::reportNoBrowser(const QString& url) {
    qWarning("No web browser was found to open %s", qPrintable(url));
    emit browserUnavailable(url);
}

void VekGuideHelper::handleWebAddresses() {
    for (const char* scheme : kWebSchemes) {
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, kWebHandlerSlot);
    }
    handlingWebAddresses_ = true;
}

void VekGuideHelper::openWebAddress(const QUrl& url) {
    const QString text = url.toString();
    if (launcher_->startBrowser(text)) return;
    if (openWithDesktop(url)) return;
    reportNoBrowser(text);
}

bool VekGuideHelper::openWithDesktop(const QUrl& url) {
    bool ours = false;
    for (const char* scheme : kWebSchemes) ours |= url.scheme() == QLatin1String(scheme);
    // A guide address has the file scheme, which this helper does not handle, so it goes straight
    // to Qt. For a handled scheme, openUrl() would call openWebAddress() again and recurse.
    if (!ours || !handlingWebAddresses_) return QDesktopServices::openUrl(url);
    // Qt's own search for a browser lies behind this helper's handler: step aside for it.
    QDesktopServices::unsetUrlHandler(url.scheme());
    const bool opened = QDesktopServices::openUrl(url);
    // Restored whether or not the opening worked, so later web addresses still reach
    // openWebAddress().
    QDesktopServices::setUrlHandler(url.scheme(), this, kWebHandlerSlot);
    return opened;
}
