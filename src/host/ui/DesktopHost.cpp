#include "DesktopHost.h"

#include "ProgramPlaces.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>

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

bool DesktopHost::prepareListFile(const QString& fileName, QString& reason)
{
    return ProgramPlaces::prepareListFile(fileName, ProgramPlaces::configFolder(), reason);
}

int DesktopHost::messageBox(const QString& text, int buttons, const QString& title)
{
    return showMessageBox(m_parent, text, buttons, title);
}

void DesktopHost::programEnd()
{
    QCoreApplication::exit(0);
}

int showMessageBox(QWidget* parent, const QString& text, int buttons, const QString& title)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::NoButton, parent);
    struct Choice
    {
        QString caption;
        QMessageBox::ButtonRole role;
        int answer;
    };
    QList<Choice> choices;
    switch (buttons) {
    case MsgBox::OkCancel:
        choices = {{QStringLiteral("OK"), QMessageBox::AcceptRole, MsgBox::Ok},
                   {QStringLiteral("キャンセル"), QMessageBox::RejectRole, MsgBox::Cancel}};
        break;
    case MsgBox::YesNo:
        choices = {{QStringLiteral("はい(&Y)"), QMessageBox::YesRole, MsgBox::Yes},
                   {QStringLiteral("いいえ(&N)"), QMessageBox::NoRole, MsgBox::No}};
        break;
    default:
        choices = {{QStringLiteral("OK"), QMessageBox::AcceptRole, MsgBox::Ok}};
        break;
    }
    QList<QAbstractButton*> made;
    for (const Choice& c : choices)
        made.push_back(box.addButton(c.caption, c.role));
    box.setDefaultButton(qobject_cast<QPushButton*>(made.first()));
    if (buttons == MsgBox::OkCancel || buttons == MsgBox::OkOnly)
        box.setEscapeButton(made.last());
    box.exec();
    for (int i = 0; i < made.size(); ++i) {
        if (box.clickedButton() == made[i])
            return choices[i].answer;
    }
    // Closed without a button: the box's own escape answer.
    return buttons == MsgBox::YesNo ? MsgBox::No
                                    : (buttons == MsgBox::OkCancel ? MsgBox::Cancel : MsgBox::Ok);
}
