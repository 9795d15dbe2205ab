// VekGuideHelper: opens the HTML user guide installed beside the program (Guide/index.html in
// the application folder), optionally at a section, in the desktop's web browser.
//
// The browser is the command named by the setting "guide/browserCommand" of the application's
// settings store, or "xdg-open". The command text is split into a program and its arguments
// (double quotes group words); the first "%1" inside an argument is replaced by the guide's
// address, and without any "%1" the address is added as a last argument. The program is started
// with that argument list, never through a shell, so nothing in the address can run a command.
// When the browser cannot be started, the page is handed to QDesktopServices; when that finds
// none either, or the command started ends at once with an error (xdg-open without a browser),
// browserUnavailable says so, for the window to show (a menu item that does nothing visible
// leaves the user guessing).
//
// Web addresses (the Help menu's support and contact pages) go the same way once
// handleWebAddresses() has made the helper the desktop's handler of http and https addresses.
//
// Thread: GUI thread. The browser is started and not waited for; its end is watched.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class VekGuideHelper;

// Starts the browser for the guide opener.
class GuideLauncher {
public:
    // How long a start may take, and how soon a browser command that ends with an error counts
    // as having found no browser (xdg-open gives up within moments).
    static constexpr int kStartWaitMs = 5000;
    static constexpr qint64 kLaunchWindowMs = 15000;

    explicit GuideLauncher(VekGuideHelper* owner) : owner_(owner) {}
    // Starts the browser on `url`; false when no browser could be started. A command that
    // starts and soon ends with an error is reported through the owner's browserUnavailable.
    bool startBrowser(const QString& url) const;
    // The program and arguments that startBrowser runs for `command` and `url`; empty when the
    // command names no program.
    static QStringList browserCommandLine(const QString& command, const QString& url);

private:
    VekGuideHelper* owner_;
};

class VekGuideHelper : public QObject {
    Q_OBJECT
public:
    // Stands for the helper's own target section when passed to open().
    static constexpr char kTargetSectionKeyword[] = "VEK_TARGET_SECTION";
    static constexpr char kBrowserSetting[] = "guide/browserCommand";
    static constexpr char kDefaultBrowser[] = "xdg-open";

    explicit VekGuideHelper(const QString& targetSection, QObject* parent = nullptr);
    ~VekGuideHelper() override;

    QString guidePath() const { return guidePath_; }
    QString targetSection() const { return targetSection_; }
    // The address open(section) shows: the guide as a local-file URL plus the fragment.
    QString guideUrl(const QString& section) const;
    // Opens every http and https address given to QDesktopServices (Qt.openUrlExternally)
    // through openWebAddress.
    void handleWebAddresses();

    // Logs and emits browserUnavailable.
    void reportNoBrowser(const QString& url);

signals:
    // No browser could be started for `url`, or the one started found none.
    void browserUnavailable(const QString& url);

public slots:
    void open(const QString& section);
    void open() { open(QString()); }
    void openWebAddress(const QUrl& url);

private:
    QString fragmentFor(const QString& section) const;
    // The desktop's own way of opening `url`, passing by this helper's handler of its scheme.
    bool openWithDesktop(const QUrl& url);

    std::unique_ptr<GuideLauncher> launcher_;
    QString guidePath_;
    QString targetSection_;
    bool handlingWebAddresses_ = false;
};
