// vek-fetch as a user runs it: configuration from the home folder, results on stdout.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include "common/aws/cpp/tests/cloud_test_support.h"

// Output lines as text in failure messages (gtest would print their bytes).
void PrintTo(const QStringList& lines, std::ostream* out) {
    *out << '"' << lines.join(QStringLiteral("\" \"")).toStdString() << '"';
}
void PrintTo(const QString& line, std::ostream* out) {
    *out << '"' << line.toStdString() << '"';
}

namespace {

struct ToolRun {
    int exitCode = -1;
    QStringList lines;  // stdout
    QString errors;     // stderr
};

class FetchTool : public ::testing::Test {
protected:
    // Writes the home folder's configuration file.
    void configure(const QByteArray& text) {
        QFile file(home.filePath(QStringLiteral(".vekawsconfig.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Runs vek-fetch with the test's home folder; a proxy reaches it only through proxyEnv (the
    // user's proxy settings never do: the tests' servers are on 127.0.0.1).
    ToolRun run(const QStringList& args, const QByteArray& input = QByteArray(),
                const QMap<QString, QString>& proxyEnv = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                 "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            env.remove(QLatin1String(name));
        for (auto it = proxyEnv.begin(); it != proxyEnv.end(); ++it)
            env.insert(it.key(), it.value());
        env.insert(QStringLiteral("HOME"), home.path());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VEK_FETCH), args);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        ToolRun run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.lines =
            QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    QTemporaryDir home;
};

QString sha256Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The loopback server's route that sends answer, bytes as they are, as the whole answer.
QString rawAnswer(const QByteArray& answer) {
    return QStringLiteral("/t/raw/") + QString::fromLatin1(answer.toPercentEncoding());
}

// The characters of text a terminal would take for commands (C0 but the line feed, DEL, C1) or
// that reorder a line (the direction and isolate controls), as
// "U+001B ...".
QString terminalCommands(const QString& text) {
    QStringList found;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        const bool reorders = u == 0x061c || u == 0x200e || u == 0x200f ||
                              (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
        if ((u < 0x20 && u != '\n') || (u >= 0x7f && u <= 0x9f) || reorders)
            found << QStringLiteral("U+%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    return found.join(QLatin1Char(' '));
}

// The lines with each "error N: meaning" cut to "error N".
QStringList codes(const QStringList& lines) {
    QStringList cut;
    for (const QString& line : lines)
        cut << (line.startsWith(QLatin1String("error ")) ? line.section(QLatin1Char(':'), 0, 0)
                                                         : line);
    return cut;
}

TEST_F(FetchTool, SignsWithTheConfiguredKeyOnly) {
    const QByteArray policy = "{\"Statement\":[]}\n";
    configure("PrivateKeyFile=" + cloudtest::pki("signing-pkcs8.pem").toUtf8() + "\n");
    const ToolRun signedRun = run({"sign"}, policy);
    ASSERT_EQ(signedRun.exitCode, 0) << signedRun.errors.toStdString();
    ASSERT_EQ(signedRun.lines.size(), 1);
    ASSERT_TRUE(signedRun.lines[0].startsWith("signature "));
    const QByteArray signature = signedRun.lines[0].mid(10).toLatin1();
    EXPECT_EQ(cloudtest::opensslVerdict(policy, cloudtest::unmapUrlSafe(signature)), "Verified OK");

    for (const QByteArray& key : {QByteArray(), cloudtest::pki("signing-encrypted.pem").toUtf8()}) {
        configure(key.isEmpty() ? QByteArray() : "PrivateKeyFile=" + key + "\n");
        const ToolRun refused = run({"sign"}, policy);
        EXPECT_EQ(refused.exitCode, 1) << key.constData();
        EXPECT_EQ(refused.lines, QStringList{"error no-key"}) << key.constData();
    }
}

TEST_F(FetchTool, ConfigShowsWhetherAnAccessKeyIsSetNeverItsValue) {
    configure(
        "AccessId=AKIDEXAMPLE\nAccessKey=very/secret+key\nPrivateKeyFile=k.pem\n"
        "KeyPairId=APKAEXAMPLE\nCaCertificates=ca.pem\n"
        "[app_update]\nBASE_URL=https://127.0.0.1:9/x/\n");
    const ToolRun shown = run({"config"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.lines,
              (QStringList{"access-id AKIDEXAMPLE", "access-key set",
                           "private-key-file " + home.filePath("k.pem"), "key-pair-id APKAEXAMPLE",
                           "base-url https://127.0.0.1:9/x/",
                           "ca-certificates " + home.filePath("ca.pem")}));
    EXPECT_FALSE(shown.errors.contains("very/secret+key"));
    configure("");
    EXPECT_EQ(run({"config"}).lines,
              (QStringList{"access-id", "access-key unset", "private-key-file", "key-pair-id",
                           "base-url", "ca-certificates"}));
}

TEST_F(FetchTool, GetsIntoMemoryOrAFileAndReportsSkew) {
    QJsonObject script;
    script["/skew"] = QJsonArray{
        QJsonObject{{"status", 403},
                    {"body",
                     "<Error><Code>RequestTimeTooSkewed</Code><RequestTime>20160101T120000Z"
                     "</RequestTime><ServerTime>2016-01-01T12:01:30Z</ServerTime></Error>"}}};
    cloudtest::LoopbackServer server(QStringLiteral("server"),
                                     {QStringLiteral("--script"), cloudtest::writeScript(script)});
    ASSERT_TRUE(server.isRunning());
    configure("CaCertificates=" + cloudtest::pki("ca.pem").toUtf8() + "\n");
    const QString expected =
        QStringLiteral("finished 2500 ") + sha256Of(cloudtest::servedBytes(2500));

    EXPECT_EQ(run({"get", server.url("/t/len/2500")}).lines, QStringList{expected});
    const QString target = home.filePath(QStringLiteral("out/data.bin"));
    QDir().mkpath(home.filePath(QStringLiteral("out")));
    const ToolRun toFile = run({"get", server.url("/t/chunked/2500"), "--to", target});
    EXPECT_EQ(toFile.lines, QStringList{expected});
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), cloudtest::servedBytes(2500));

    const ToolRun skewed = run({"get", server.url("/skew")});
    EXPECT_EQ(skewed.exitCode, 1);
    EXPECT_EQ(codes(skewed.lines), (QStringList{"error 202", "skew-ms 90000"}));
    const ToolRun limited = run({"get", server.url("/t/len/2500"), "--limit", "100"});
    EXPECT_EQ(limited.lines,
              QStringList{"error 299: the answer is larger than the 100 bytes limit"});
    const ToolRun silent = run({"get", server.url("/t/silent"), "--timeout", "1"});
    EXPECT_EQ(silent.lines, QStringList{"error 5: the transfer was cut off: nothing arrived for "
                                        "1000 ms"});
}

// Answers that are too large or not whole: each ends in an error, in memory and into a file,
// and an existing file is left as it was.
TEST_F(FetchTool, OversizedAndMalformedAnswersNeverReplaceAFile) {
    cloudtest::LoopbackServer server;
    ASSERT_TRUE(server.isRunning());
    configure("CaCertificates=" + cloudtest::pki("ca.pem").toUtf8() + "\n");
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("kept.bin"));
    struct Case {
        const char* path;
        QStringList options;
        const char* result;
    };
    const QStringList limit = {"--limit", "1048576"};
    const Case cases[] = {
        // 64 MiB unpacked from a few hundred kilobytes; the limit counts the unpacked bytes.
        {"/t/gzip-bomb/64", limit, "error 299"},
        // Announced past the limit: refused when the headers arrive, not when the idle
        // timeout ends a transfer that never sends a byte.
        {"/t/headers-only/5000000", limit + QStringList{"--timeout", "60"}, "error 299"},
        // Chunk sizes Qt reads as the final zero chunk: an empty body that was never announced.
        {"/t/bad-chunk/zz/0", {}, "error 299"},
        {"/t/bad-chunk/-5/0", {}, "error 299"},
        {"/t/bad-chunk/ffffffffffffffff/0", {}, "error 299"},
        // The same after whole chunks of good data: a chunked body ends with its zero chunk
        // and nothing else, or it is no body.
        {"/t/bad-chunk/zz/100", {}, "error 299"},
        {"/t/bad-chunk/-5/100", {}, "error 299"},
        {"/t/bad-chunk/ffffffffffffffff/100", {}, "error 299"},
        {"/t/bad-chunk/;ext/100", {}, "error 299"},
        {"/t/bad-chunk/0x5/100", {}, "error 299"},
        {"/t/no-last-chunk/100", {}, "error 2"},
        {"/t/two-lengths/100/200", {}, "error 206"},
        {"/t/two-lengths/200/100", {}, "error 206"},
        {"/t/chunked-overstated/100", {}, "error 206"},
        // Framed whole, packed short: the gzip stream lacks its end.
        {"/t/gzip-cut/trailer/100000", {}, "error 299"},
        {"/t/gzip-cut/half/100000", {}, "error 299"},
        {"/t/gzip-cut/close/100000", {}, "error 299"},
        // Bytes after the packed stream that begin no gzip member belong to no body.
        {"/t/gzip-trailing/100/junk", {}, "error 299"},
        {"/t/gzip-trailing/100/zeros", {}, "error 299"},
        {"/t/gzip-trailing/100/zlib", {}, "error 299"},
        {"/t/deflate/raw-trailing/1000", {}, "error 299"},
        {"/t/gzip-empty", {}, "error 299"},
        // One length that is no length is a malformed head, not a conflict.
        {"/t/bad-length/-1/100", {}, "error 399"},
        {"/t/bad-length/100000000000000000000000/100", {}, "error 399"},
        // The first 100 bytes of 3000, though the whole was asked: framed whole, yet cut.
        {"/t/partial/100/3000", {}, "error 299"},
    };
    for (const Case& c : cases) {
        for (const bool toFile : {false, true}) {
            QFile kept(target);
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
            kept.write("the good version");
            kept.close();
            QStringList args = QStringList{"get", server.url(QLatin1String(c.path))} + c.options;
            if (toFile) args << "--to" << target;
            const ToolRun got = run(args);
            EXPECT_EQ(codes(got.lines), QStringList{QLatin1String(c.result)})
                << c.path << (toFile ? " into a file" : " into memory");
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "the good version") << c.path;
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"kept.bin"})
                << c.path << ": no temporary file is left behind";
        }
    }
    EXPECT_EQ(run({"get", server.url("/t/two-lengths/100/100"), "--to", target}).lines,
              QStringList{"finished 100 " + sha256Of(cloudtest::servedBytes(100))})
        << "the same length twice is one length";
}

// Bodies that unpack far beyond what arrives, bodies at the limit, and a server that trickles:
// each row into memory and into a file that holds an older version. A row's result is the
// output's only line; a failure leaves the file as it was and no temporary file beside it.
TEST_F(FetchTool, LargeGzipBodiesLimitsAndDeadlines) {
    cloudtest::LoopbackServer server;
    ASSERT_TRUE(server.isRunning());
    configure("CaCertificates=" + cloudtest::pki("ca.pem").toUtf8() + "\n");
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("kept.bin"));
    const int kMiB = 1024 * 1024;
    // Zeros pack tighter than anything else: a few kilobytes on the wire for megabytes of body.
    auto finishedZeros = [](int bytes) {
        return "finished " + QString::number(bytes) + " " + sha256Of(QByteArray(bytes, '\0'));
    };
    auto finishedServed = [](int bytes) {
        return "finished " + QString::number(bytes) + " " + sha256Of(cloudtest::servedBytes(bytes));
    };
    const QString atLimit = finishedServed(kMiB);
    const QStringList limit = {"--limit", QString::number(kMiB)};
    const QString past = "error 299: the answer is larger than the 1 MiB limit";
    const QString trickled =
        "error 4: the transfer took too long: the transfer passed its deadline of 3000 ms";
    struct Case {
        QString path;
        QStringList options;
        QString inMemory;
        QString inFile;
    };
    const Case cases[] = {
        // Packed bodies a few kilobytes long, unpacked past any buffer of the client.
        {"/t/gzip-zeros/" + QString::number(2 * kMiB),
         {},
         finishedZeros(2 * kMiB),
         finishedZeros(2 * kMiB)},
        {"/t/gzip-zeros/" + QString::number(5 * kMiB),
         {},
         finishedZeros(5 * kMiB),
         finishedZeros(5 * kMiB)},
        {"/t/gzip-zeros/" + QString::number(40 * kMiB),
         {},
         "error 299: the answer is larger than the 16 MiB limit",
         finishedZeros(40 * kMiB)},
        {"/t/gzip-zeros/" + QString::number(40 * kMiB),
         {"--limit", QString::number(40 * kMiB)},
         finishedZeros(40 * kMiB),
         finishedZeros(40 * kMiB)},
        {"/t/gzip-bomb/512",
         {},
         "error 299: the answer is larger than the 16 MiB limit",
         "error 299: the answer is larger than the 256 MiB limit"},
        // The limit counts the body's bytes, unpacked: as many as it allows are taken.
        {"/t/len/" + QString::number(kMiB), limit, atLimit, atLimit},
        {"/t/len/" + QString::number(kMiB + 1), limit, past, past},
        {"/t/gzip/" + QString::number(kMiB), limit, atLimit, atLimit},
        {"/t/gzip/" + QString::number(kMiB + 1), limit, past, past},
        // Several gzip members are one body, as gzip -d gives it; the limit counts their sum
        // (each member here is half the limit).
        {"/t/gzip-members/2700/2", {}, finishedServed(2700), finishedServed(2700)},
        {"/t/gzip-members/" + QString::number(kMiB) + "/2", limit, atLimit, atLimit},
        {"/t/gzip-members/" + QString::number(kMiB + 1) + "/2", limit, past, past},
        // deflate: zlib-wrapped as RFC 9110 says, or raw as older servers send it.
        {"/t/deflate/zlib/2700", {}, finishedServed(2700), finishedServed(2700)},
        {"/t/deflate/raw/2700", {}, finishedServed(2700), finishedServed(2700)},
        // A whole packed stream of nothing is an empty body its trailer announces.
        {"/t/deflate/raw/0", {}, finishedServed(0), finishedServed(0)},
        // A byte a second is never idle for long, but it meets the deadline.
        {"/t/trickle/1000/1000", {"--deadline", "3", "--timeout", "10"}, trickled, trickled},
    };
    for (const Case& c : cases) {
        for (const bool toFile : {false, true}) {
            QFile kept(target);
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
            kept.write("the good version");
            kept.close();
            QStringList args = QStringList{"get", server.url(c.path)} + c.options;
            if (toFile) args << "--to" << target;
            const QString expected = toFile ? c.inFile : c.inMemory;
            const ToolRun got = run(args);
            const std::string what =
                c.path.toStdString() + (toFile ? " into a file" : " into memory");
            EXPECT_EQ(got.lines, QStringList{expected}) << what;
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            if (expected.startsWith(QLatin1String("error"))) {
                EXPECT_EQ(kept.readAll(), "the good version") << what;
            } else if (toFile) {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                hash.addData(&kept);
                EXPECT_TRUE(expected.endsWith(QString::fromLatin1(hash.result().toHex()))) << what;
            }
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"kept.bin"})
                << what << ": no temporary file is left behind";
        }
    }
}

TEST_F(FetchTool, SignedDownloadsAndUploadsPassTheServersCheck) {
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("dist/sub"));
    for (const auto& [path, size] :
         {std::pair<const char*, int>{"dist/manifest.json", 1234}, {"dist/sub/a.bin", 321}}) {
        QFile file(root.filePath(QLatin1String(path)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cloudtest::servedBytes(size));
    }
    cloudtest::LoopbackServer server(
        QStringLiteral("server"),
        {"--root", root.path(), "--verify-pubkey", cloudtest::pki("signing-pub.pem"),
         "--key-pair-id", "APKATESTKEYPAIR00001", "--resource", "https://127.0.0.1:{port}/dist/"});
    ASSERT_TRUE(server.isRunning());
    const QByteArray common =
        "KeyPairId=APKATESTKEYPAIR00001\nCaCertificates=" + cloudtest::pki("ca.pem").toUtf8() +
        "\n[app_update]\nBASE_URL=" + server.url("/dist/").toUtf8() + "\n";
    configure("PrivateKeyFile=" + cloudtest::pki("signing-pkcs1.pem").toUtf8() + "\n" + common);

    EXPECT_EQ(run({"data", "manifest.json"}).lines,
              QStringList{"finished 1234 " + sha256Of(cloudtest::servedBytes(1234))});
    const QString folder = home.filePath(QStringLiteral("downloads"));
    EXPECT_EQ(run({"file", "sub/a.bin", "--folder", folder}).lines,
              QStringList{"finished " + folder + "/a.bin"});
    QFile payload(home.filePath(QStringLiteral("payload.json")));
    ASSERT_TRUE(payload.open(QIODevice::WriteOnly));
    payload.write("{\"hello\":1}");
    payload.close();
    const ToolRun uploads =
        run({"upload", "up.json", "--payload-file", payload.fileName(), "--count", "3"});
    EXPECT_EQ(uploads.exitCode, 0);
    EXPECT_EQ(uploads.lines, (QStringList{"upload-success", "upload-success", "upload-success"}));
    EXPECT_EQ(server.count("PUT", "/dist/up.json"), 3);
    for (const QJsonObject& request : server.requests())
        EXPECT_EQ(request["signature"].toString(), "ok")
            << request["path"].toString().toStdString();

    configure(common);  // no signing key: nothing goes out
    const int before = server.requests().size();
    EXPECT_EQ(run({"data", "manifest.json"}).lines,
              QStringList{"error 204: no signing key or key-pair id is configured"});
    const ToolRun refused =
        run({"upload", "up.json", "--payload-file", payload.fileName(), "--count", "2"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.lines, (QStringList{"upload-error 204", "upload-error 204"}));
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(FetchTool, ChecksForUpdatesAsTheViewerDoes) {
    QJsonObject script;
    script["/dist/application_release_01.json"] = QJsonArray{QJsonObject{
        {"status", 200},
        {"body", "{\"version\":\"0.1\",\"Vek_Viewer\":{\"versionString\":\"9.9.9\"}}"}}};
    cloudtest::LoopbackServer server(
        QStringLiteral("server"),
        {"--script", cloudtest::writeScript(script), "--verify-pubkey",
         cloudtest::pki("signing-pub.pem"), "--key-pair-id", "APKATESTKEYPAIR00001", "--resource",
         "https://127.0.0.1:{port}/dist/"});
    ASSERT_TRUE(server.isRunning());
    const QByteArray common =
        "KeyPairId=APKATESTKEYPAIR00001\nCaCertificates=" + cloudtest::pki("ca.pem").toUtf8() +
        "\n[app_update]\nBASE_URL=" + server.url("/dist/").toUtf8() + "\n";
    configure("PrivateKeyFile=" + cloudtest::pki("signing-pkcs8.pem").toUtf8() + "\n" + common);
    const QStringList args = {"check-update", "--app", "Vek_Viewer", "--version", "1.3.0_BETA"};
    const ToolRun newer = run(args);
    EXPECT_EQ(newer.exitCode, 0);
    EXPECT_EQ(newer.lines, (QStringList{"state 0", "state 1", "result 1 1 9.9.9"}));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0]["signature"].toString(), "ok");

    configure(common);
    const ToolRun keyless = run(args);
    EXPECT_EQ(keyless.exitCode, 1);
    EXPECT_EQ(keyless.lines, (QStringList{"state 4", "result 4 0 "}));
    EXPECT_EQ(server.requests().size(), 1);

    const auto silent = cloudtest::LoopbackServer::silentTls();
    configure("PrivateKeyFile=" + cloudtest::pki("signing-pkcs8.pem").toUtf8() +
              "\nKeyPairId=APKATESTKEYPAIR00001\n[app_update]\nBASE_URL=" +
              silent->url("/dist/").toUtf8() + "\n");
    const ToolRun waited = run(args + QStringList{"--timeout", "1"});
    EXPECT_EQ(waited.exitCode, 1);
    EXPECT_EQ(waited.lines, (QStringList{"state 0", "result timeout"}));
}

// Each failure says what went wrong, not what libcurl's error code would suggest alone: heads
// past libcurl's bounds, status lines it cannot read, a packed body that is not one, and a
// redirection chain whose connection once died on the way (libcurl keeps the words of that
// first failure). A row's result is the output's only line, or its start.
TEST_F(FetchTool, FailuresNameTheirCause) {
    QJsonObject script;
    script["/to-ftp"] = QJsonArray{QJsonObject{
        {"status", 302}, {"headers", QJsonObject{{"Location", "ftp://127.0.0.1:{port}/x"}}}}};
    cloudtest::LoopbackServer server(QStringLiteral("server"),
                                     {QStringLiteral("--script"), cloudtest::writeScript(script)});
    ASSERT_TRUE(server.isRunning());
    configure("CaCertificates=" + cloudtest::pki("ca.pem").toUtf8() + "\n");
    struct Case {
        const char* path;
        const char* line;  // the whole line, or its start where libcurl's words follow
    };
    const Case cases[] = {
        {"/t/huge-header/10000000",
         "error 399: the answer is malformed: a line of its head is longer than 100 KiB"},
        {"/t/huge-location/1000000",
         "error 399: the answer is malformed (HTTP 302): a line of its head is longer than "
         "100 KiB"},
        {"/t/many-headers/400",
         "error 399: the answer is malformed: its head is larger than libcurl takes"},
        // A large head cut off by a reset, below libcurl's bound (and within a line of it).
        {"/t/head-then/reset/150000",
         "error 2: the connection ended before the answer was whole: Recv failure: Connection "
         "reset by peer"},
        {"/t/head-then/reset/250000",
         "error 2: the connection ended before the answer was whole: Recv failure: Connection "
         "reset by peer"},
        // An orderly end inside the head, which libcurl takes for the head's end; also after a
        // redirection's whole head, whose end is not the next answer's.
        {"/t/head-then/close/3000",
         "error 2: the connection ended before the answer was whole: it ended inside the "
         "answer's head"},
        {"/t/redirect/1/t/head-then/close/3000",
         "error 2: the connection ended before the answer was whole: it ended inside the "
         "answer's head"},
        // Cut after a whole line that announces an empty body.
        {"/t/redirect/0/t/raw/HTTP%2F1.1%20200%20OK%0D%0AContent-Length:%200%0D%0A",
         "error 2: the connection ended before the answer was whole: it ended inside the "
         "answer's head"},
        // A reason glued to the code is still the status libcurl read.
        {"/t/status-text/404Not%20Found", "error 203: the server has no such object (HTTP 404)"},
        {"/t/status-text/403Forbidden", "error 202: the server refused the request (HTTP 403)"},
        {"/t/partial/100/3000",
         "error 299: the answer's body is broken or was refused: the server sent a part of the "
         "object (HTTP 206, Content-Range \"bytes 0-99/3000\") where the whole was asked"},
        {"/t/status-line/099", "error 399: the answer is malformed: "},
        {"/t/status-line/2000", "error 399: the answer is malformed: "},
        {"/t/status-line/-200", "error 399: the answer is malformed: "},
        {"/t/http09", "error 399: the answer is malformed: "},
        // libcurl takes a status line with "http/" in any case for a 200, whatever its code.
        {"/t/raw/http%2F1.1%20200%20OK%0D%0AContent-Length:%202%0D%0A%0D%0Aok",
         "error 399: the answer is malformed: the server's status line is not HTTP/1.x: "
         "\"http/1.1 200 OK\""},
        {"/t/redirect/1/t/raw/"
         "Http%2F1.1%20404%20Not%20Found%0D%0AContent-Length:%202%0D%0A%0D%0Ano",
         "error 399: the answer is malformed: the server's status line is not HTTP/1.x: "
         "\"Http/1.1 404 Not Found\""},
        // Final answers that are neither a success nor an error.
        {"/t/raw/HTTP%2F1.1%20302%20Found%0D%0AContent-Length:%200%0D%0A%0D%0A",
         "error 299: the server redirected (HTTP 302) without naming where"},
        {"/t/redirect/1/t/raw/HTTP%2F1.1%20301%20Moved%0D%0ALocation:%20%0D%0A"
         "Content-Length:%200%0D%0A%0D%0A",
         "error 299: the server redirected (HTTP 301) without naming where"},
        {"/t/raw/HTTP%2F1.1%20304%20Not%20Modified%0D%0A%0D%0A",
         "error 299: the server answered HTTP 304, which brings no object"},
        {"/t/gzip-empty",
         "error 299: the answer's body is broken or was refused: the body is empty, which is no "
         "gzip stream"},
        {"/t/gzip-trailing/100/junk",
         "error 299: the answer's body is broken or was refused: bytes after the end of the "
         "packed stream belong to no packed stream"},
        {"/t/redirect-reset/30/t/len/10",
         "error 10: too many redirections: Number of redirects hit maximum amount"},
        // Schemes libcurl will not speak stay what they were, a URL's or a redirection's.
        {"/to-ftp", "error 301: not an http or https URL"},
        {"/t/to-http", "error 11: a redirection from https to http"},
    };
    const QString ftp = QStringLiteral("ftp://127.0.0.1:%1/x").arg(server.port());
    EXPECT_TRUE(run({"get", ftp}).lines.value(0).startsWith("error 301: not an http or https URL"));
    for (const Case& c : cases) {
        const ToolRun got = run({"get", server.url(QLatin1String(c.path))});
        EXPECT_EQ(got.exitCode, 1) << c.path;
        ASSERT_EQ(got.lines.size(), 1) << c.path;
        EXPECT_TRUE(got.lines[0].startsWith(QLatin1String(c.line)))
            << c.path << ": " << got.lines[0].toStdString();
    }
}

// What a server says reaches the terminal with its control characters escaped, in the result line
// and in the log on stderr, and cut where it is long: a part's Content-Range, a length or a coding
// that is none, a refusal's body (its status line with the reason glued to the code), a
// redirection's target, a manifest's fields. Printable UTF-8 stays as it is.
TEST_F(FetchTool, ServerTextReachesTheTerminalEscaped) {
    // A right-to-left override (U+202E) would show the rest of the line reversed.
    const QByteArray hostile =
        "\x1b]0;owned\x07\x1b[2J\b\b\x7f\xc2\x80\xc2\x9b\xc2\x9f\xff\\ \xe2\x82\xac\xe2\x80\xae]";
    const QString shown = R"(\x1b]0;owned\x07\x1b[2J\x08\x08\x7f\u0080\u009b\u009f\xff\\ €\u202e])";
    QJsonObject script;
    script["/dist/application_release_01.json"] =
        QJsonArray{QJsonObject{{"status", 200},
                               {"body",
                                "{\"version\":\"0.1\",\"Vek_Viewer\":{\"versionString\":\"9.9.9_"
                                "\\u001b[31mred\\u0007\"}}"}}};
    script["/dist/application_release_02.json"] =
        QJsonArray{QJsonObject{{"status", 200}, {"body", "{\"version\":\"0.1\\u001b[2J\"}"}}};
    cloudtest::LoopbackServer server(
        QStringLiteral("server"),
        {"--script", cloudtest::writeScript(script), "--verify-pubkey",
         cloudtest::pki("signing-pub.pem"), "--key-pair-id", "APKATESTKEYPAIR00001", "--resource",
         "https://127.0.0.1:{port}/dist/"});
    ASSERT_TRUE(server.isRunning());
    const QByteArray signing =
        "PrivateKeyFile=" + cloudtest::pki("signing-pkcs8.pem").toUtf8() +
        "\nKeyPairId=APKATESTKEYPAIR00001\nCaCertificates=" + cloudtest::pki("ca.pem").toUtf8() +
        "\n[app_update]\nBASE_URL=" + server.url("/dist/").toUtf8() + "\n";
    configure(signing);
    const QByteArray longBody = hostile + QByteArray(2000, 'a');
    struct Case {
        QStringList args;
        QString line;    // the output's only line, or its last
        QString logged;  // a text stderr holds
    };
    const QStringList checkUpdate = {"check-update", "--app", "Vek_Viewer", "--version", "1.3.0"};
    const Case cases[] = {
        {{"get", server.url(rawAnswer("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " +
                                      hostile + "\r\nContent-Length: 2\r\n\r\nok"))},
         "error 299: the answer's body is broken or was refused: the server sent a part of the "
         "object (HTTP 206, Content-Range \"bytes " +
             shown + "\") where the whole was asked",
         ""},
        {{"get",
          server.url(rawAnswer("HTTP/1.1 200 OK\r\nContent-Length: 2" + hostile + "\r\n\r\nok"))},
         "error 399: the answer is malformed: Content-Length \"2" + shown + "\" is not a length",
         ""},
        {{"get", server.url(rawAnswer("HTTP/1.1 200 OK\r\nContent-Encoding: x" + hostile +
                                      "\r\nContent-Length: 2\r\n\r\nok"))},
         "error 299: the answer's body is broken or was refused: unknown Content-Encoding \"x" +
             shown + "\"",
         ""},
        {{"get", server.url(rawAnswer("Http/1.1 200 OK" + hostile + "\r\n\r\n"))},
         "error 399: the answer is malformed: the server's status line is not HTTP/1.x: "
         "\"Http/1.1 200 OK" +
             shown + "\"",
         ""},
        // A long refusal is logged by its start, and the rest counted.
        {{"get",
          server.url(rawAnswer("HTTP/1.1 403Forbidden\r\nContent-Length: " +
                               QByteArray::number(longBody.size()) + "\r\n\r\n" + longBody))},
         "error 202: the server refused the request (HTTP 403)",
         "Error was " + shown + QString(1024 - hostile.size(), 'a') +
             QStringLiteral("... (%1 more bytes)").arg(longBody.size() - 1024)},
        {{"get", server.url("/t/redirect/0/t/len/10/%1B%5B31m%07")},
         "finished 10 " + sha256Of(cloudtest::servedBytes(10)),
         R"(to 127.0.0.1/t/len/10/\x1b[31m\x07)"},
        {checkUpdate, R"(result 1 1 9.9.9_\x1b[31mred\x07)",
         R"(Manifest names version 9.9.9_\x1b[31mred\x07)"},
    };
    for (const Case& c : cases) {
        const ToolRun got = run(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(got.lines.value(got.lines.size() - 1), c.line) << what;
        EXPECT_EQ(terminalCommands(got.lines.join('\n')), "") << what;
        EXPECT_EQ(terminalCommands(got.errors), "") << what << ": " << got.errors.toStdString();
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(got.errors.contains(c.logged)) << what << ": " << got.errors.toStdString();
        }
    }
    configure(signing + "DEFAULT_FILE=application_release_02.json\n");
    const ToolRun refused = run(checkUpdate);
    EXPECT_EQ(refused.lines.value(refused.lines.size() - 1), "result 4 0 ");
    EXPECT_EQ(terminalCommands(refused.errors), "") << refused.errors.toStdString();
    EXPECT_TRUE(refused.errors.contains(R"(Unsupported application manifest version: 0.1\x1b[2J)"))
        << refused.errors.toStdString();
}

// A proxy's answer to CONNECT is the proxy's: the download goes through the tunnel as the
// environment's https_proxy names it, and the proxy's own headers (a length past any limit,
// an unknown coding) are not the server's; a proxy that wants credentials says so, and one that
// answers CONNECT with anything that opens no tunnel is named as the cause.
TEST_F(FetchTool, DownloadsThroughAProxyTunnel) {
    cloudtest::LoopbackServer server;
    const auto tunnel = cloudtest::LoopbackServer::proxy();
    const auto refusing = cloudtest::LoopbackServer::proxy(407);
    ASSERT_TRUE(server.isRunning() && tunnel->isRunning() && refusing->isRunning());
    configure("CaCertificates=" + cloudtest::pki("ca.pem").toUtf8() + "\n");
    const QString target = home.filePath(QStringLiteral("through-proxy.bin"));
    const QString expected =
        QStringLiteral("finished 2500 ") + sha256Of(cloudtest::servedBytes(2500));
    const QString connect = QStringLiteral("127.0.0.1:%1").arg(server.port());

    const QMap<QString, QString> viaTunnel{{"https_proxy", tunnel->proxyUrl()}};
    EXPECT_EQ(run({"get", server.url("/t/len/2500")}, {}, viaTunnel).lines, QStringList{expected});
    EXPECT_EQ(run({"get", server.url("/t/gzip/2500"), "--to", target}, {}, viaTunnel).lines,
              QStringList{expected});
    EXPECT_EQ(tunnel->count("CONNECT", connect), 2);
    EXPECT_EQ(server.count("GET", "/t/len/2500") + server.count("GET", "/t/gzip/2500"), 2);

    const ToolRun refused = run({"get", server.url("/t/len/10"), "--to", target}, {},
                                {{"https_proxy", refusing->proxyUrl()}});
    EXPECT_EQ(refused.exitCode, 1);
    ASSERT_EQ(refused.lines.size(), 1);
    EXPECT_TRUE(refused.lines[0].startsWith("error 105: the proxy asks for credentials"))
        << refused.lines[0].toStdString();
    EXPECT_EQ(refusing->count("CONNECT", connect), 1);
    EXPECT_EQ(server.count("GET", "/t/len/10"), 0);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), cloudtest::servedBytes(2500)) << "the earlier download is kept";

    struct Case {
        QByteArray reply;  // the proxy's whole answer to CONNECT, then it closes
        const char* line;
    };
    const Case cases[] = {
        {"garbage that is no answer\r\n",
         "error 199: the proxy failed or refused the connection: its answer to CONNECT is no HTTP "
         "answer"},
        {"",
         "error 199: the proxy failed or refused the connection: it ended the connection "
         "before answering CONNECT"},
        {"HTTP/1.1 100 Continue\r\n\r\n",
         "error 199: the proxy failed or refused the connection: it answered CONNECT with HTTP "
         "100, which opens no tunnel"},
        {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\n\r\n",
         "error 199: the proxy failed or refused the connection: it answered CONNECT with HTTP "
         "101, which opens no tunnel"},
        {"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n",
         "error 199: the proxy failed or refused the connection: CONNECT tunnel failed, response "
         "502"},
    };
    for (const Case& c : cases) {
        const auto proxy = cloudtest::LoopbackServer::proxyAnswering(c.reply);
        ASSERT_TRUE(proxy->isRunning());
        const ToolRun got = run({"get", server.url("/t/len/10"), "--to", target}, {},
                                {{"https_proxy", proxy->proxyUrl()}});
        EXPECT_EQ(got.exitCode, 1) << c.reply.toStdString();
        EXPECT_EQ(got.lines, QStringList{QLatin1String(c.line)}) << c.reply.toStdString();
        EXPECT_EQ(proxy->count("CONNECT", connect), 1) << c.reply.toStdString();
    }
    EXPECT_EQ(server.count("GET", "/t/len/10"), 0);
}

TEST_F(FetchTool, UntrustedServersAndBadUsage) {
    cloudtest::LoopbackServer server;
    ASSERT_TRUE(server.isRunning());
    configure("");  // the test CA is not trusted
    const ToolRun untrusted = run({"get", server.url("/t/len/10")});
    EXPECT_EQ(untrusted.exitCode, 1);
    EXPECT_EQ(codes(untrusted.lines), QStringList{"error 6"});
    EXPECT_TRUE(untrusted.lines.value(0).contains("certificate"))
        << untrusted.lines.join(' ').toStdString();
    for (const QStringList& args :
         {QStringList{}, QStringList{"nonsense"}, QStringList{"get"}, QStringList{"get", "a", "b"},
          QStringList{"get", "https://127.0.0.1:1/", "--to"}, QStringList{"config", "x"},
          QStringList{"data"}, QStringList{"file", "a.bin"}, QStringList{"upload", "a.json"},
          QStringList{"upload", "a.json", "--payload-file", "p", "--count", "0"}})
        EXPECT_EQ(run(args).exitCode, 2) << args.join(' ').toStdString();
}

}  // namespace
