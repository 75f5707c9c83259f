#pragma once

#include "Result.h"

#include <QSaveFile>
#include <QString>

// Writes a text file in the locale's narrow character set, line by line, each line ended by CR LF.
// The text goes to a temporary file beside the target; commit() puts it in the target's place in one
// step, so a write that fails at any point leaves the former file as it was. A failure carries the
// system's reason as systemText.
class TextFileWriter
{
public:
    TextFileWriter() = default;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Fails when the temporary file cannot be made (missing or unwritable folder, a file in the way).
    Result open(const QString& path);
    // One text followed by CR LF.
    Result writeLine(const QString& text);
    // Bytes already in the file's character set, followed by CR LF.
    Result writeLine(const QByteArray& bytes);
    // Replaces the target with what was written. Fails, leaving the target alone, when any write failed.
    Result commit();
    // Drops what was written; the target stays as it was.
    void cancel();

private:
    Result failure() const;

    QSaveFile m_file;
};
