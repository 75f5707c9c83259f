#pragma once

#include "SlotAccess.h"
#include "SlotRow.h"

#include <array>
#include <memory>

class QLineEdit;
class QPushButton;
class QWidget;

// The rows' controls reached by the controls' names: CopyPath[i] is row i's CopyPath.
template <typename Control, Control* const SlotRow::*Part> class SlotColumn
{
public:
    explicit SlotColumn(const std::array<std::unique_ptr<SlotRow>, SlotCount>& rows) : m_rows(rows) {}
    Control* operator[](int index) const { return (*m_rows.at(index)).*Part; }

private:
    const std::array<std::unique_ptr<SlotRow>, SlotCount>& m_rows;
};

// The main window's sixteen slot rows, as the procedures reach them and by the controls' names.
class WindowSlots : public SlotAccess
{
public:
    WindowSlots();
    ~WindowSlots() override;

    SlotRow& slotRow(int index) const { return *m_rows.at(index); }
    const SlotColumn<QPushButton, &SlotRow::CmdGetPath> CmdGetPath{m_rows};
    const SlotColumn<QLineEdit, &SlotRow::CopyPath> CopyPath{m_rows};
    const SlotColumn<QPushButton, &SlotRow::StartRen> StartRen{m_rows};
    const SlotColumn<QLineEdit, &SlotRow::File_Name> File_Name{m_rows};
    const SlotColumn<QLineEdit, &SlotRow::File_No> File_No{m_rows};

    // How often a slot was written from another thread than the window's: always 0 unless a bug.
    static int slotWritesOffThread();

    // SlotAccess
    QString copyPath(int index) const override;
    void setCopyPath(int index, const QString& text) override;
    QString fileName(int index) const override;
    void setFileName(int index, const QString& text) override;
    QString fileNo(int index) const override;
    void setFileNo(int index, const QString& text) override;
    void setStartRenUsable(int index, bool usable) override;
    std::optional<QSet<QString>> namesWhenNumbered(int index) const override;
    void setNamesWhenNumbered(int index, std::optional<QSet<QString>> names) override;

protected:
    // The rows on the window's client area, in their places. The rows call the window through what
    // they ask of it: they go with this part, before the window destroys their controls.
    void buildRows(SlotRowWindow window);

private:
    void checkSlotWriteThread(int index) const;

    std::array<std::unique_ptr<SlotRow>, SlotCount> m_rows;
    // Takes the drops that fall between the rows' parts.
    std::unique_ptr<QObject> m_gaps;
};
