/*
 * Builds the text of a playback failure from a reason code and a source address. fileFailureText()
 * first reduces the address to a displayable name, then asks formatDetail() and, if that returns
 * an empty string, otherDetail(). An empty string therefore means "not my reason", and the order
 * of the two calls decides how the text begins. Nothing is kept between calls.
 */
#include "viewer/playback/failure_text.h"

#include <QCoreApplication>

#include "player/api/vek_player.h"

namespace VEK {

namespace {

// sizeof counts the terminating zero, so the prefix length used below is sizeof minus one, 7
// characters.
const char kFileScheme[] = "file://";
// Longer names keep their start and end: the folder they are in and the file's own name.
constexpr int kLongestShownName = 200;
// Head, ellipsis and tail make 120 + 1 + 70 = 191 characters. The sum must stay within
// kLongestShownName, so that shortening a shortened name again leaves it unchanged.
constexpr int kShownHead = 120;
constexpr int kShownTail = 70;

// The English text is both the lookup key in the "PlayItem" context and the result when no
// translation is found, so rewording a literal orphans its existing translations. The lookup runs
// on every call and follows the translators installed at that moment.
QString words(const char* text) {
    return QCoreApplication::translate("PlayItem", text);
}

QString formatSentence() {
    return words("The file format you tried to open is not supported.");
}

// What is wrong with the file's format; empty when the reason is not about the format.
QString formatDetail(int reason, const QString& file) {
    // The name is filled in after translation, so a translation has to keep %1. One arg() call per
    // sentence matters: a second one would also replace a "%2" that belongs to the file's name.
    switch (reason) {
        case ErrorReason::NOT_MP4:
            return words("%1 is not an MP4 file.").arg(file);
        case ErrorReason::NOT_MP4_NAME:
            return words(
                       "%1 is not an MP4 file: the viewer opens files whose names end in .mp4 "
                       "(or .vekprw, camera raw files).")
                .arg(file);
        case ErrorReason::EMPTY_FILE:
            return words("%1 is empty.").arg(file);
        case ErrorReason::NO_MOVIE_HEADER:
            return words(
                       "%1 has no movie header (moov box): the recording may have been cut "
                       "short before it was written.")
                .arg(file);
        case ErrorReason::MOVIE_FRAGMENTS:
            return words(
                       "%1 is made of movie fragments, which the viewer does not play yet. "
                       "Rewrite it as a plain MP4 file, for example with "
                       "\"ffmpeg -i IN.mp4 -c copy OUT.mp4\".")
                .arg(file);
        case ErrorReason::NO_VIDEO_TRACK:
            return words("%1 has no video track the viewer can decode.").arg(file);
        case ErrorReason::VIDEO_NOT_DECODABLE:
            return words("The video of %1 cannot be decoded: the viewer plays H.264 video.")
                .arg(file);
        case ErrorReason::VIDEO_BIT_DEPTH:
            return words(
                       "The video of %1 has pictures of more than 8 bits a sample (10-bit "
                       "video, for example), which the viewer does not play: it plays 8-bit "
                       "H.264 video.")
                .arg(file);
        case ErrorReason::VIDEO_CHROMA_FORMAT:
            return words(
                       "The video of %1 has pictures with 4:2:2 or 4:4:4 chroma (full colour "
                       "detail, as encoders write from RGB pictures), which the viewer does not "
                       "play: it plays H.264 video with 4:2:0 chroma.")
                .arg(file);
        // Sends the caller on to otherDetail(); a new format reason without a case here loses its
        // place under the format sentence.
        default:
            return QString();
    }
}

// These sentences are shown alone, without the format sentence. A reason handled in formatDetail()
// never gets here.
QString otherDetail(int reason, const QString& file) {
    switch (reason) {
        case ErrorReason::FILE_NOT_FOUND:
            return words("The file %1 was not found.").arg(file);
        case ErrorReason::NOT_A_REGULAR_FILE:
            return words("%1 is not a regular file: folders, pipes and devices cannot be played.")
                .arg(file);
        case ErrorReason::NAME_TOO_LONG:
            return words("The name %1 is too long: the viewer opens names of up to 1023 bytes.")
                .arg(file);
        case ErrorReason::NAME_NOT_UTF8:
            // The viewer's own finding: the name reached it with bytes it could not read.
            return words(
                       "The name %1 reached the viewer with characters it could not read "
                       "(shown as \uFFFD), and more than one file in its folder fits it: rename "
                       "the file.")
                .arg(file);
        case ErrorReason::PICTURE_TOO_LARGE:
            return words("The picture of %1 is larger than this computer's graphics can show.")
                .arg(file);
        case ErrorReason::VIDEO_DAMAGED:
            return words("The video of %1 is damaged: its pictures cannot be decoded.").arg(file);
        case ErrorReason::DAMAGED_FILE:
            return words("A part of %1 is damaged or in a form the viewer cannot read.").arg(file);
        case ErrorReason::READ_FAILED:
            return words("A part of %1 cannot be read: the file may be cut short or damaged.")
                .arg(file);
        case ErrorReason::SPATIAL_SOUND_UNUSABLE:
            return words(
                       "The spatial sound of %1 is damaged and cannot be played as spatial "
                       "sound.")
                .arg(file);
        default:
            return QString();
    }
}

}  // namespace

QString displayedFileName(const QString& source) {
    QString file = source;
    if (file.startsWith(QLatin1String(kFileScheme))) file.remove(0, int(sizeof(kFileScheme)) - 1);
    if (file.size() > kLongestShownName) {
        // A name of 300 characters keeps its first 120 and last 70, so the file's extension
        // survives.
        file = file.left(kShownHead) + QChar(0x2026) + file.right(kShownTail);
    }
    return file;
}

QString fileFailureText(int reason, const QString& source) {
    const QString file = displayedFileName(source);
    const QString format = formatDetail(reason, file);
    // The test is on the sentence, not the name: with an empty source the detail still holds its
    // own words.
    if (!format.isEmpty()) return formatSentence() + QLatin1Char('\n') + format;
    const QString other = otherDetail(reason, file);
    if (!other.isEmpty()) return other;
    // Neither function knew the reason, so the name stands alone on the second line.
    return formatSentence() + QLatin1Char('\n') + file;
}

}  // namespace VEK
