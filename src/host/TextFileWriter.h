#pragma once

#include <QSaveFile>
#include <QString>

// Writes a text file in the locale's narrow character set, line by line, each line ended by CR LF.
// The text goes to a temporary file beside the target; commit() puts it in the target's place in one
// step, so a write that fails at any point leaves the former file as it was.
class TextFileWriter
{
public:
    TextFileWriter() = default;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // Fails when the temporary file cannot be made (missing or unwritable folder, a file in the way).
    bool open(const QString& path);
    // One text followed by CR LF.
    bool writeLine(const QString& text);
    // Bytes already in the file's character set, followed by CR LF.
    bool writeLine(const QByteArray& bytes);
    // Replaces the target with what was written. Fails, leaving the target alone, when any write failed.
    bool commit();
    // Drops what was written; the target stays as it was.
    void cancel();

    // The system's reason for the last failure.
    QString errorString() const { return m_file.errorString(); }

private:
    QSaveFile m_file;
};
