/*
 * Looks up the file type with the error_code overload, so a failed lookup gives false instead of
 * an exception.
 */
#include "common/aws/cpp/regular_file.h"

#include <QFile>
#include <filesystem>
#include <system_error>

bool isRegularFile(const QString& path) {
    if (path.isEmpty()) return false;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(
        std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    return !error && std::filesystem::is_regular_file(status);
}
