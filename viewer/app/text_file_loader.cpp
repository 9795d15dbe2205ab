/*
 * Reads a file's text synchronously whenever its name changes; setting the same name again returns
 * early without rereading the file.
 */
#include "viewer/app/text_file_loader.h"

#include <QDebug>
#include <QFile>

void TextFileLoader::setFileName(const QString& fileName) {
    if (fileName == fileName_) return;
    fileName_ = fileName;
    // Runs before both signals, so their handlers see the finished result.
    load();
    emit fileNameChanged();
    emit fileContentChanged();
}

void TextFileLoader::load() {
    if (fileName_.isEmpty()) {
        qDebug() << "Error: TextFileLoader with empty file";
        return;
    }
    QFile file(fileName_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Error: TextFileLoader couldn't be opened: " << fileName_;
        return;
    }
    fileContent_ = QString::fromUtf8(file.readAll());
}
