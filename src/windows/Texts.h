#pragma once

#include "DestinationSave.h"
#include "HostServices.h"
#include "Result.h"

#include <QString>
#include <QStringList>

struct BatchPlan;
struct BatchOutcome;
struct BatchRecord;
struct UndoOutcome;

// Every text the program shows: its messages, the names in its title bars, the windows' captions,
// tips and menus. The layers below report what happened (codes, names, the system's reason); the
// words are made here, so that a rewording, or a second language, is one edit.
namespace Texts {
// The program's name as the title of its message boxes and windows: the application's name.
QString title();
// The main window's caption: "Mavelor  Ver.1.0.37"; before the list file is loaded, without the number.
QString caption();
QString captionBeforeLoad();
QString aboutTitle();
QString manualTitle();

// Why something failed, as one line.
QString fault(const Result& result);

// The one message after a batch: the number out of range, how many files failed and the first
// few of them with their reasons, how many existing files went to the Trash and the first few of
// them. Empty for a batch that failed and replaced nothing.
QString batchReport(const BatchPlan& plan, const BatchOutcome& outcome);
// The question before an undo: how many files, into which folder, copy or move.
QString undoQuestion(const BatchRecord& record);
// The one message after an undo that left something: count, the first names, the reasons.
// Empty when everything was undone.
QString undoReport(const UndoOutcome& outcome);

// The message box's buttons.
AnswerCaptions answers();

// What the save and the exit check ask and tell.
ListFileTexts listFile();
QString saveFailed(const QString& fileName, const Result& failure);
// Which slots a save left out of the file, and why.
QString notStored(const QString& fileName, const QList<ListFile::NotStored>& notStored);

// The status line before any batch, while a batch runs and after it.
QString statusAtStart();
QString batchRunning();
QString batchEnded();

// The slot buttons' captions and tips, which change with the mode.
QString pathButtonCaption(bool clearMode);
QString pathButtonTip(bool clearMode);
QString changeButtonTip(bool clearMode);
QString startButtonTip(bool move);

// The main window's fixed tips, captions and menus.
struct MainWindowTexts
{
    QString destinationBox;
    QString fixedPartBox;
    QString numberBox;
    QString driveList;
    QString folderList;
    QString fileList;
    QString changeButton;
    QString loadButton;
    QString loadButtonTip;
    QString saveButton;
    QString saveButtonTip;
    QString moveOption;
    QString moveOptionTip;
    QString endButton;
    QString endButtonTip;
    QString menu;
    QString reloadItem;
    QString saveItem;
    QString clearItem;
    QString undoItem;
    QString endItem;
    QString helpMenu;
    QString manualItem;
    QString aboutItem;
};
const MainWindowTexts& mainWindow();

// The progress window of a batch.
struct ProgressTexts
{
    QString description;
    QString count;
    QString name;
    QString bar;
    QString speed;
    QString timeLeft;
    QString cancel;
};
const ProgressTexts& progress();
// "残り 1 分 5 秒".
QString timeLeft(qint64 seconds);

// The manual window: its button, the row shown when the manual cannot be read (alone, or last when a
// read fails part-way), and the last row when it was cut at one of its bounds.
struct ManualWindowTexts
{
    QString closeButton;
};
const ManualWindowTexts& manualWindow();
QString manualUnreadableRow(const QString& fileName);
QString manualCutRow();

// The About window's lines around the contact address.
QStringList aboutLines(const QString& contactAddress);
// The logo's one-line credit, shown as its tooltip.
QString logoCredit();
} // namespace Texts
