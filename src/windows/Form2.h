#pragma once

#include "ProgramPlaces.h"

#include <QString>
#include <QWidget>

class Form1;
class QListWidget;
class QPushButton;

// How much of the manual is shown. A manual is a few pages; anything beyond these bounds is a
// wrong or damaged file, and reading it whole could stall the program or exhaust memory.
namespace ManualLimits {
constexpr int MaxRows = 10000;
constexpr qint64 MaxBytes = 1024 * 1024;
// Longer lines are cut here: the list box shows far less of a row anyway.
constexpr qint64 MaxRowBytes = 4096;
} // namespace ManualLimits

namespace ManualText {
inline QString fileName()
{
    return ProgramPlaces::manualFileName();
}
} // namespace ManualText

// The manual window: readme.txt from the program folder, one line per row, and a button that closes it.
// Not modal; closing it brings the main window back.
class Form2 : public QWidget
{
    Q_OBJECT
public:
    // Opens the manual window of main, or brings it to the front when it is open already.
    static Form2* showFor(Form1& main);
    // The open manual window of main, if any.
    static Form2* openFor(const Form1& main);

    QString TextFile;
    QListWidget* List1 = nullptr;
    QPushButton* Command1 = nullptr;

    void Form_Load();
    void Command1_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit Form2(Form1& main);
    void Form_Unload();

    Form1& m_main;
};
