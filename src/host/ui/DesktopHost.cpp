#include "DesktopHost.h"

#include "ProgramPlaces.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {
// A message box whose question has no way out but its buttons. Qt makes the No button of a Yes/No box
// its escape button, so Esc and the title bar's close would answer No; a question that decides whether
// the user's work is kept must be answered on purpose.
class AnswerBox : public QMessageBox
{
public:
    AnswerBox(const QString& title, const QString& text, QWidget* parent, bool mustAnswer)
        : QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent),
          m_mustAnswer(mustAnswer)
    {
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (m_mustAnswer && event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        if (m_mustAnswer && !clickedButton()) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool m_mustAnswer;
};
} // namespace

QString DesktopHost::programFolder() const
{
    // applicationDirPath has no trailing separator, but for the root.
    QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    if (folder.size() > 1 && folder.endsWith(QDir::separator()))
        folder.chop(1);
    return folder;
}

// Decided afresh at each call: the load and the manual window look every time they run.
QString DesktopHost::listFileFolder() const
{
    return ProgramPlaces::decide(programFolder(), ProgramPlaces::configFolder()).listFileFolder;
}

QString DesktopHost::manualFolder() const
{
    return ProgramPlaces::decide(programFolder(), ProgramPlaces::configFolder()).manualFolder;
}

Result DesktopHost::prepareListFile(const QString& fileName)
{
    return ProgramPlaces::prepareListFile(fileName, ProgramPlaces::configFolder());
}

int DesktopHost::messageBox(const QString& text, int buttons, const QString& title)
{
    return showMessageBox(m_parent, text, buttons, title, m_captions);
}

void DesktopHost::programEnd()
{
    QCoreApplication::exit(0);
}

int showMessageBox(QWidget* parent, const QString& text, int buttons, const QString& title,
                   const AnswerCaptions& captions)
{
    const bool question = buttons == MsgBox::YesNo;
    AnswerBox box(title, text, parent, question);
    struct Choice
    {
        QString caption;
        QMessageBox::ButtonRole role;
        int answer;
    };
    QList<Choice> choices;
    switch (buttons) {
    case MsgBox::OkCancel:
        choices = {{captions.ok, QMessageBox::AcceptRole, MsgBox::Ok},
                   {captions.cancel, QMessageBox::RejectRole, MsgBox::Cancel}};
        break;
    case MsgBox::YesNo:
        choices = {{captions.yes, QMessageBox::YesRole, MsgBox::Yes},
                   {captions.no, QMessageBox::NoRole, MsgBox::No}};
        break;
    default:
        choices = {{captions.ok, QMessageBox::AcceptRole, MsgBox::Ok}};
        break;
    }
    QList<QAbstractButton*> made;
    for (const Choice& c : choices)
        made.push_back(box.addButton(c.caption, c.role));
    box.setDefaultButton(qobject_cast<QPushButton*>(made.first()));
    if (question) {
        // No close button on the frame either, where the window manager honours it.
        box.setWindowFlag(Qt::WindowCloseButtonHint, false);
    } else {
        box.setEscapeButton(made.last());
    }
    box.exec();
    for (int i = 0; i < made.size(); ++i) {
        if (box.clickedButton() == made[i])
            return choices[i].answer;
    }
    // Only reached when the event loop was told to quit while the box was open (the program is
    // ending): the box's last button, Cancel or No, keeps the most.
    return choices.last().answer;
}
