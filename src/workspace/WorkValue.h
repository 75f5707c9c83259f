#pragma once

#include <QString>

#include <variant>

// A workspace value of the main window: empty until first assigned, then a 16-bit integer,
// a 32-bit integer or a text. An empty value compares as 0 with numbers and as the empty text with texts.
class WorkValue
{
public:
    WorkValue() = default;

    static WorkValue int16(qint16 v) { return WorkValue(Storage(v)); }
    static WorkValue int32(qint32 v) { return WorkValue(Storage(v)); }
    static WorkValue text(const QString& v) { return WorkValue(Storage(v)); }

    WorkValue& operator=(const QString& v)
    {
        m_value = v;
        return *this;
    }

    bool isEmpty() const { return std::holds_alternative<std::monostate>(m_value); }

    // The number held; empty counts as 0, a text as its decimal value or 0.
    qint32 toInt() const;
    // The text held; empty counts as the empty text, a number as its decimal text.
    QString toText() const;

    bool operator==(int number) const { return toInt() == number; }
    bool operator!=(int number) const { return !(*this == number); }
    bool operator==(const QString& t) const { return toText() == t; }
    bool operator!=(const QString& t) const { return !(*this == t); }

private:
    using Storage = std::variant<std::monostate, qint16, qint32, QString>;
    explicit WorkValue(Storage v) : m_value(std::move(v)) {}
    Storage m_value;
};

// The twelve named values that the main window's handlers share.
struct Workspace
{
    WorkValue NewName;    // target's full name of the copy being made
    WorkValue NewPath;    // destination folder text of the running batch
    WorkValue OldName;    // source file's full name
    WorkValue OldPath;    // source folder text of the running batch, separator appended
    WorkValue FileCNT;    // index of the file list's last entry when the batch began
    WorkValue FileEX;     // extension of the file being copied, dot included
    WorkValue EX_Frag;    // 1 once the extension scan found its dot
    WorkValue IniFile;    // full name of the destination list file
    WorkValue ClrFrag;    // path button mode: 0 GetPath, 1 Clear
    WorkValue PathFrag;   // 1 when the slot being loaded failed
    WorkValue ChangeFrag; // 1 once the exit check found a difference since the last load
    WorkValue X;          // scratch: last message box answer, copy result or tooltip text
};
