// The configuration file: keys at the top level and in [app_update], paths from the home folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/aws/cpp/aws_config.h"

namespace {

// Writes text where awsConfigPath() looks inside a temporary home, then reads it back through the
// code under test. The file is closed first, so the reader sees the whole text.
AwsConfig readText(const QTemporaryDir& home, const QByteArray& text) {
    const QString path = awsConfigPath(home.path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text);
    file.close();
    return readAwsConfig(path, home.path());
}

TEST(AwsConfigFile, ReadsEveryKeyAsText) {
    QTemporaryDir home;
    const AwsConfig config = readText(home,
                                      "AccessId=AKIDEXAMPLE\n"
                                      "AccessKey=abc,def/+=\n"
                                      "PrivateKeyFile=cl\xC3\xA9s/cdn.pem\n"
                                      "KeyPairId=APKAEXAMPLE\n"
                                      "CaCertificates=/etc/extra-ca.pem\n"
                                      "[app_update]\n"
                                      "DEFAULT_DISTRIBUTION=d111111abcdef8\n"
                                      "DEFAULT_FILE=other.json\n"
                                      "BASE_URL=https://127.0.0.1:4443/dist/\n");
    EXPECT_TRUE(config.fileFound);
    EXPECT_EQ(config.accessId, "AKIDEXAMPLE");
    EXPECT_EQ(config.accessKey, "abc,def/+=");  // a comma does not make it a list
    // A relative path is taken from the home folder and its UTF-8 bytes survive; the absolute
    // CaCertificates path below stays as it is.
    EXPECT_EQ(config.privateKeyFile, home.path() + QString::fromUtf8("/cl\xC3\xA9s/cdn.pem"));
    EXPECT_EQ(config.keyPairId, "APKAEXAMPLE");
    EXPECT_EQ(config.caCertificatesFile, "/etc/extra-ca.pem");
    EXPECT_EQ(config.defaultDistribution, "d111111abcdef8");
    EXPECT_EQ(config.defaultFile, "other.json");
    EXPECT_EQ(config.baseUrl, "https://127.0.0.1:4443/dist/");
}

TEST(AwsConfigFile, GroupNamesMatchExactlyAndNothingHasADefault) {
    QTemporaryDir home;
    const AwsConfig config = readText(home,
                                      "AccessId=AKIDEXAMPLE\n"
                                      "[App_Update]\n"
                                      "DEFAULT_FILE=other.json\n");
    EXPECT_EQ(config.accessId, "AKIDEXAMPLE");
    // [App_Update] differs from [app_update] in case alone, so the group counts as absent and its
    // DEFAULT_FILE is ignored, while AccessId above it is still read.
    EXPECT_FALSE(config.hasAppUpdateGroup);
    EXPECT_TRUE(config.defaultFile.isEmpty());
    EXPECT_TRUE(config.accessKey.isEmpty());
    EXPECT_TRUE(config.privateKeyFile.isEmpty());
    EXPECT_TRUE(config.keyPairId.isEmpty());

    QTemporaryDir empty;
    // No file was written into this home: reading gives a config with fileFound false and an empty
    // access id instead of failing.
    const AwsConfig none = readAwsConfig(awsConfigPath(empty.path()), empty.path());
    EXPECT_FALSE(none.fileFound);
    EXPECT_TRUE(none.accessId.isEmpty());
}

TEST(AwsConfigFile, BaseUrlMustBeHttpsAndEndInASlash) {
    struct Case {
        const char* url;
        bool accepted;
    };
    // The refused rows each break a rule: plain http, no final slash on the path, a slash that
    // ends the query "x=1/" and not the path, no host, user and password in the address, another
    // scheme, and no text at all.
    const Case cases[] = {
        {"https://cdn.example.org/", true},
        {"https://127.0.0.1:8443/a/b/", true},
        {"http://cdn.example.org/", false},
        {"https://cdn.example.org/a", false},
        {"https://cdn.example.org/?x=1/", false},
        {"https:///", false},
        {"https://user:pw@cdn.example.org/", false},
        {"ftp://x/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isAcceptableBaseUrl(QString::fromLatin1(c.url)), c.accepted) << c.url;
}

}  // namespace
