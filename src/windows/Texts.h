#pragma once

#include "DestinationSave.h"
#include "HostServices.h"
#include "Result.h"

#include <QString>
#include <QStringList>

#include <optional>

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
// What the system's error number means: the user's words, the system's own in parentheses.
QString systemError(int error);

// The one message after a batch: after a cancel what was done and what was left, the number out of
// range, how many files failed and the first few of them with their reasons, the folders left out,
// how many existing files went to the Trash and the first few of them. Empty for a batch that did
// all it was asked and replaced nothing.
QString batchReport(const BatchPlan& plan, const BatchOutcome& outcome);
// Before a batch whose typed number gives names of files in the folder (full names): number on after
// the folder's last file from next instead? No replaces them, as the number was typed.
QString typedNumberQuestion(const QStringList& taken, int next);
// Before a batch: its destination gave no answer in time; nothing was done.
QString destinationNotAnswering(const QString& folder);
// After a load: the slots' folders whose medium gave no answer in time; their slots are disabled.
QString foldersNotAnswering(const QStringList& folders);
// After a batch: the destination holds temporaries of an earlier batch that was killed (full names).
QString leftOverQuestion(const QStringList& leftOvers);
// Those the Trash did not take, with why.
QString leftOversNotTrashed(const QStringList& names, const QList<Result>& failures);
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
// The action button's caption: a usable slot's and a disabled one's.
QString startButtonCaption(bool usable);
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
// Each batch is named by what it does: コピー, or 移動 for a move.
const ProgressTexts& progress(bool move);
// "12.3 MB/s": a speed in the units of fileSize().
QString speed(double bytesPerSecond);
// "残り 1 分 5 秒".
QString timeLeft(qint64 seconds);

// The preview of a slot's batch: the slot's menu item, the window's parts, and its lines.
struct PreviewTexts
{
    QString menuItem;
    QString description;
    QString list;
    QString sourceColumn;
    QString newNameColumn;
    QString sizeColumn;
    QString markColumn;
    QString totals;
    QString free;
    QString noFit;
    QString progress;
    QString run;
    QString runWithoutSame;
    QString close;
    QString chosenPicture; // the selected row's picture, before a row is selected
    QString samePicture;   // the destination's twin of the selected row, when there is none
};
const PreviewTexts& preview(bool move);
// The marks of one row, joined: "ごみ箱へ", "重複 (photo0003.jpg)", "範囲外", "名前不可".
QString previewMarks(unsigned marks, const QString& sameAs);
// A size for people: "512 バイト", "1.5 MB".
QString fileSize(qint64 bytes);
// "3 個のファイル、合計 15.0 MB"; the count alone while the sizes are not known (bytes < 0).
QString previewTotals(int count, qint64 bytes);
// "コピー先の空き: 1.2 GB" ("移動先" for a move), or that it is unknown.
QString previewFree(std::optional<qint64> bytes, bool move);
// The line shown when the batch does not fit; empty when it does.
QString previewNoFit(qint64 needed, std::optional<qint64> free, bool move);
// How far the search for files already there has come.
QString previewProgress(qint64 done, qint64 total, bool finished);
// The question before a batch that cannot fit.
QString spaceQuestion(qint64 needed, qint64 free, const QString& folder, bool move);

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
