// What the download worker thread has learned about one transfer and not yet handed over: body
// bytes, progress and, at the end, the outcome. The worker writes it; the downloader's thread
// takes it all in one go. A libcurl handle belongs to one thread, so the transfer itself never
// leaves the worker: everything the downloader needs travels through here, as values.
//
// Thread: any; every member takes the inbox's own mutex.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <mutex>

class TransferInbox {
public:
    // How the transfer ended.
    struct Outcome {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        int httpStatus = 0;  // 0 when no answer came
        // The body passed the size limit and the transfer was cut off.
        bool tooLarge = false;
        // Log forms of the request URL and of the last hop's URL (they differ after redirects).
        QString requestUrlForLog;
        QString finalUrlForLog;
        // A redirection the network layer did not follow (too many, or to a less safe scheme).
        bool redirectNotFollowed = false;
        // The request's raw headers, values as the log may show them.
        QList<QPair<QByteArray, QByteArray>> requestHeadersForLog;
        // The body's length as the answer's Content-Length gives it; -1 without one, or when
        // the body was content-encoded (the length is then of the encoded form).
        qint64 announcedLength = -1;
        // Content-Length given more than once with different values.
        bool lengthConflict = false;
        // The body was packed, and its packed stream came whole: its trailer vouches for the
        // unpacked length, as Content-Length does for a body as it is.
        bool packedBodyWhole = false;
        // What the network layer knows of the failure beyond its code (libcurl's own words, or
        // which time-out ended it), for the error's meaning; empty when it knows nothing more.
        QString detail;
    };

    // Everything gathered since the last take.
    struct Update {
        QByteArray body;         // body bytes that arrived since the last take
        qint64 received = 0;     // body bytes so far
        qint64 total = -1;       // the announced body size, -1 while none was announced
        qint64 firstDataMs = 0;  // time from the start to the first body bytes
        bool ended = false;
        qint64 totalMs = 0;  // time from the start to the end
        Outcome outcome;     // valid when ended
        // The worker left body bytes unread for want of room: the taker asks it to go on.
        bool wantsResume = false;
    };

    // Body bytes the inbox holds at most between two takes; the worker reads no more from the
    // network until the downloader's thread has taken them, so a fast source cannot fill memory.
    static constexpr qint64 kMaxPendingBodyBytes = 4 * 1024 * 1024;

    // Bytes a body may have before the transfer is cut off; negative for no limit.
    void setSizeLimit(qint64 bytes);
    qint64 sizeLimit();

    // Worker thread. Each returns false when the transfer is past the size limit and must end.
    void start();
    bool addBody(const QByteArray& bytes);
    // Body bytes that may be added before the next take; 0 marks the inbox as waited on.
    qint64 claimRoom();
    bool setProgress(qint64 received, qint64 total);
    void end(Outcome outcome);
    // True when the downloader has not yet been told of new content: the caller tells it.
    bool claimNotification();

    // The downloader's thread.
    Update take();

private:
    bool withinLimitLocked() const;

    std::mutex mutex_;
    qint64 sizeLimit_ = -1;
    bool tooLarge_ = false;
    bool notificationPending_ = false;
    bool stalled_ = false;
    QElapsedTimer timer_;
    Update pending_;
};
