/*
 * Builds the user-facing texts of the windows: captions, tooltips, menu items, progress and
 * preview labels, and the reports shown after a batch, an undo, a load or a save. Error numbers
 * and Result faults become sentences through errorWords, systemReason and fault, which the report
 * builders call for each file they name. Each list of files is cut at ReportedNames names, and
 * more() adds a line counting the rest. The application's name and version are set by a startup
 * function, and title and caption read them back from QCoreApplication. Getters that hand out
 * references build their texts once, in function-local statics, with one copy per kind of batch
 * where the verb differs.
 */
#include "Texts.h"

#include "BatchCopy.h"
#include "BatchPlan.h"
#include "BatchPreview.h"
#include "DestinationSave.h"
#include "SlotBatch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>

namespace {
// How many failed, trashed or left files a message names one by one.
constexpr int ReportedNames = 5;

// The name and the version come from the build (CMakeLists.txt), and every program made of these
// windows carries them, its tests included: set as the application starts, before anything asks
// for a title or a settings folder.
void describeApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral(MAVELOR_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(MAVELOR_VERSION));
}
// Qt calls describeApplication from the QCoreApplication constructor, so title() and caption()
// already see the name and version when the first window is built.
Q_COREAPP_STARTUP_FUNCTION(describeApplication)

// What an error number means, in the user's words.
QString errorWords(int error)
{
    // Pairs up to two error numbers with one text, so errors the user cannot tell apart share
    // their words.
    struct Words
    {
        std::array<int, 2> errors; // 0 where one number alone has these words
        const char* words;
    };
    // An entry written with one number gets 0 in its second slot by aggregate initialization.
    static const Words table[] = {
        {{EPERM, EACCES}, "アクセスが許可されていません"},
        {{ENOENT}, "ファイルまたはフォルダがありません"},
        {{EEXIST}, "同じ名前のものがあります"},
        {{EXDEV}, "別のファイルシステムへは移せません"},
        {{ENOSPC}, "ディスクの空きが足りません"},
        {{EDQUOT}, "ディスクの使用量の上限を超えます"},
        {{EROFS}, "読み取り専用のファイルシステムです"},
        {{EIO}, "入出力エラーです (媒体が壊れているか、取り外された可能性があります)"},
        {{ENAMETOOLONG}, "名前が長すぎます"},
        {{EINVAL}, "この媒体では使えない名前か操作です"},
        {{EISDIR}, "フォルダです"},
        {{ENOTDIR}, "パスの途中がフォルダではありません"},
        {{ENOTEMPTY}, "フォルダが空ではありません"},
        {{EBUSY, ETXTBSY}, "使用中です"},
        {{EFBIG}, "この媒体に置くには大きすぎます"},
        {{ELOOP}, "リンクが多すぎるか、輪になっています"},
        {{EMFILE, ENFILE}, "開いているファイルが多すぎます"},
        {{ENOMEM}, "メモリが足りません"},
        {{ECANCELED}, "キャンセルされました"},
        {{ENODEV, ENXIO}, "装置がありません"},
        {{ENOTCONN, ESTALE}, "ネットワークの接続が切れています"},
        {{EOPNOTSUPP, ENOSYS}, "この媒体ではできない操作です"},
        {{EAGAIN}, "一時的に使えません"},
        {{EINTR}, "中断されました"},
    };
    // A linear search where the first matching entry wins; a number missing from the table falls
    // through to the numbered fallback below.
    for (const Words& entry : table) {
        // The != 0 test keeps the padding from matching: without it, errorWords(0) would hit the
        // second entry, {ENOENT, 0}, and name a missing file instead of falling through to the
        // fallback.
        if (entry.errors[0] == error || (entry.errors[1] != 0 && entry.errors[1] == error))
            return QString::fromUtf8(entry.words);
    }
    // The raw number stays in the text, so an error the table lacks can still be looked up.
    return QStringLiteral("システムのエラーです (エラー番号 %1)").arg(error);
}

// Prefers the system's own message when the Result carries text but no error number; otherwise the
// number is put into words, even when it is 0.
QString systemReason(const Result& result)
{
    if (result.error == 0 && !result.systemText.isEmpty())
        return QStringLiteral("システムのエラーです (%1)").arg(result.systemText);
    return Texts::systemError(result.error);
}

// "\nほか 3 個" after the names listed, when there are more.
QString more(int count, int listed)
{
    // Example: count 8 with 5 listed gives a line counting the 3 not shown; when count does not
    // exceed listed, the result is empty and nothing is appended.
    return count > listed ? QStringLiteral("\nほか %1 個").arg(count - listed) : QString();
}
} // namespace

// The program's own words come first, then qt_error_string's text for the same number in
// parentheses.
QString Texts::systemError(int error)
{
    // The system's own words follow, for a search or a support request.
    return QStringLiteral("%1 (%2)").arg(errorWords(error), qt_error_string(error));
}

QString Texts::title()
{
    // Empty until the startup function has run; every title and caption below is built on it.
    return QCoreApplication::applicationName();
}

QString Texts::captionBeforeLoad()
{
    // The caption without the version number; caption() appends the number read from the
    // application.
    return title() + QStringLiteral("  Ver.");
}

QString Texts::caption()
{
    return captionBeforeLoad() + QCoreApplication::applicationVersion();
}

QString Texts::aboutTitle()
{
    return title() + QStringLiteral("のﾊﾞｰｼﾞｮﾝ情報");
}

QString Texts::manualTitle()
{
    return title() + QStringLiteral("操作説明");
}

namespace {
// Why undo left a file where the batch put it.
QString undoFault(const Result& result)
{
    // Words for the faults that only undo produces; each one tells why a file was left where the
    // batch put it.
    switch (result.fault) {
    case Fault::ChangedSinceBatch:
        return QStringLiteral("処理の後で変更されています");
    case Fault::GoneSinceBatch:
        return QStringLiteral("処理の後で移動または削除されていて、見つかりません");
    case Fault::OriginalNameTaken:
        // Only the file name of result.path is shown, not its folder.
        return QStringLiteral("元の名前 %1 が使われています").arg(QFileInfo(result.path).fileName());
    case Fault::SourceChangedSinceBatch:
        return QStringLiteral("元のファイル %1 が処理の後で変更されています "
                              "(処理の前の内容はこのファイルにしかありません)")
            .arg(QFileInfo(result.path).fileName());
    // Copies the Result and puts its cause in place of its fault, so fault() words the underlying
    // trash failure after this prefix.
    case Fault::NotRestored: {
        Result restore = result;
        restore.fault = result.cause;
        return QStringLiteral("置き換えたファイルをごみ箱から戻せません: ") + Texts::fault(restore);
    }
    // Any other fault is worded from the error number or the system's text.
    default:
        break;
    }
    return systemReason(result);
}
} // namespace

QString Texts::fault(const Result& result)
{
    // Fault::None gives an empty string, so a caller can tell that there is nothing to report.
    switch (result.fault) {
    case Fault::None:
        return {};
    case Fault::Cancelled:
        // Shares its words with the ECANCELED entry, so a cancel reads the same whether the system
        // or the program reported it.
        return errorWords(ECANCELED);
    case Fault::System:
        return systemReason(result);
    case Fault::NotRegular:
        return QStringLiteral("通常のファイルではありません");
    case Fault::NameTaken:
        return QStringLiteral("同じ名前のファイルがあります");
    case Fault::FolderAtName:
        return QStringLiteral("同じ名前のフォルダがあります");
    // Same pattern as NotRestored: the cause of the failed trash move becomes the fault of a copy,
    // and its words follow the prefix.
    case Fault::NotReplaced: {
        Result trash = result;
        trash.fault = result.cause;
        return QStringLiteral("同じ名前の既存のファイルをごみ箱に移せないため、置き換えませんでした: ") +
               fault(trash);
    }
    case Fault::SourceChanged:
        return QStringLiteral("移動中に移動元が変更されたため、移動元を残しました");
    case Fault::SourceNotRemoved:
        return QStringLiteral("コピー済みですが移動元を削除できません: ") + systemReason(result);
    case Fault::ReadBackMismatch:
        return QStringLiteral("移動先で読み直した内容が元と一致しないため、移動元を残しました");
    case Fault::NotTrashed:
        return QStringLiteral("ごみ箱に移せません: ") + systemReason(result);
    case Fault::TrashUnavailable:
        return QStringLiteral("ごみ箱に移せません: ごみ箱のフォルダを作れません");
    case Fault::NotInTrash:
        return QStringLiteral("ごみ箱にありません (ごみ箱が空にされたか、別のファイルに置き換わっています)");
    case Fault::BlockerFailed:
        // Names the full path of the blocking file, not only its name, since it can lie in another
        // folder.
        return QStringLiteral("先に処理するはずの %1 が処理できなかったため、上書きしませんでした")
            .arg(result.path);
    case Fault::OverwritesNotCopied:
        return QStringLiteral("連番の範囲外で処理されない選択ファイルを上書きするため、処理しませんでした");
    case Fault::IsFolder:
        return QStringLiteral("フォルダです (処理するのはファイルだけです)");
    case Fault::TooLargeForMedium:
        return QStringLiteral(
            "コピー先のファイルシステムには、これほど大きなファイル (4 GB 以上) を保存できません");
    // The undo faults are delegated to undoFault, so both entry points give the same words.
    case Fault::ChangedSinceBatch:
    case Fault::GoneSinceBatch:
    case Fault::OriginalNameTaken:
    case Fault::SourceChangedSinceBatch:
    case Fault::NotRestored:
        return undoFault(result);
    }
    // A fault value outside the cases above is worded from the Result's error number or system
    // text.
    return systemReason(result);
}

namespace {
// A report's part that names files: the heading, then the first of them, one a line.
QString namesPart(const QString& heading, const QStringList& names)
{
    // Example with 7 names: the heading, then 5 names one per line, then the line counting the 2
    // not shown.
    QString text = heading;
    for (qsizetype i = 0; i < names.size() && i < ReportedNames; ++i)
        text += QLatin1Char('\n') + names.at(i);
    return text + more(static_cast<int>(names.size()), std::min<int>(names.size(), ReportedNames));
}

// What a cancelled batch did before it stopped, and what it left.
QString cancelledPart(const BatchPlan& plan, const BatchOutcome& outcome, const QString& what)
{
    // Done and Same count as finished and NotRun items are listed as left; failed and unknown
    // items are counted by neither, since failedPart and unknownPart report them.
    int done = 0;
    QStringList left;
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        // QList::value gives a default ItemOutcome where the outcome holds no entry for index i,
        // rather than reading past the end.
        const ItemState state = outcome.items.value(i).state;
        if (state == ItemState::Done || state == ItemState::Same)
            ++done;
        else if (state == ItemState::NotRun)
            left << plan.items.at(i).name;
    }
    QString text = QStringLiteral("キャンセルしました。%1 個のファイルのうち、%2 個を%3しました。")
                       .arg(plan.items.size())
                       .arg(done)
                       .arg(what);
    if (left.isEmpty())
        return text;
    // The count of untouched files and their names follow the summary sentence only when any were
    // left.
    return namesPart(text + QStringLiteral("\n%1 個のファイルは%2していません。元の場所にあります。\n")
                                .arg(left.size())
                                .arg(what),
                     left);
}

// Files whose worker had not come back when the batch ended. A move removes its source only once the
// copy has been read back whole from the target, and a rename is one step: either place holds it whole.
QString unknownPart(const BatchPlan& plan, const BatchOutcome& outcome)
{
    QStringList unknown;
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        if (outcome.items.value(i).state == ItemState::Unknown)
            unknown << plan.items.at(i).name;
    }
    if (unknown.isEmpty())
        return {};
    // The heading differs by kind: a move can only have left the file whole in one of its two
    // places, while a copy leaves the original in place.
    const QString heading =
        outcome.move
            ? QStringLiteral("次の %1 個のファイルは、媒体 (接続が切れた NAS など) が応答しないため、"
                             "移動できたかどうかを確かめられませんでした。移動元は移動先に完全に届いた"
                             "ことを確かめるまで削除しないため、移動元にそのまま残っているか、移動先に"
                             "完全に届いているかのどちらかです。\n")
            : QStringLiteral("次の %1 個のファイルは、媒体 (接続が切れた NAS など) が応答しないため、"
                             "コピーできたかどうかを確かめられませんでした。元のファイルはそのまま"
                             "残っています。コピーがあとからコピー先に現れることがあります。\n");
    return namesPart(heading.arg(unknown.size()), unknown);
}

// The files that failed, with why, and the entries left out before the batch that were files.
QString failedPart(const BatchPlan& plan, const BatchOutcome& outcome,
                   const QList<const LeftOutSource*>& leftOutFiles, const QString& what)
{
    // Batch failures and files left out before the batch are counted together, but they share one
    // cap of ReportedNames lines, with batch failures listed first.
    const int failed = outcome.failedCount() + static_cast<int>(leftOutFiles.size());
    if (failed == 0)
        return {};
    QString text = QStringLiteral("%1 個のファイルを%2できませんでした。\n").arg(failed).arg(what);
    int listed = 0;
    // Example: 3 failed items and 4 left-out files give failed = 7; the loops list the 3 items and
    // 2 left-out files, then a line for the other 2.
    for (qsizetype i = 0; i < plan.items.size() && listed < ReportedNames; ++i) {
        // Uses at(i), so the outcome must hold one entry per plan item here, unlike cancelledPart,
        // which uses value().
        const ItemOutcome& item = outcome.items.at(i);
        if (item.state != ItemState::Failed)
            continue;
        text += QStringLiteral("\n%1: %2").arg(plan.items.at(i).name, Texts::fault(item.failure));
        ++listed;
    }
    for (qsizetype i = 0; i < leftOutFiles.size() && listed < ReportedNames; ++i) {
        const LeftOutSource& entry = *leftOutFiles.at(i);
        text +=
            QStringLiteral("\n%1: %2").arg(QFileInfo(entry.fullName).fileName(), Texts::fault(entry.reason));
        ++listed;
    }
    return text + more(failed, listed);
}

// Planned names another batch took first, before the click or while the batch ran: where each of
// those files went instead.
QString renamedPart(const BatchPlan& plan, const BatchOutcome& outcome)
{
    QString renamed;
    int renamedCount = 0;
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        const ItemOutcome& item = outcome.items.at(i);
        // The planned name falls back to the item's own new name when plannedNames has no entry
        // for i, and the given name falls back the same way when the outcome recorded none.
        const QString planned = plan.plannedNames.value(i, plan.items.at(i).newName);
        const QString given = item.newName.isEmpty() ? plan.items.at(i).newName : item.newName;
        // Only finished items whose final name differs from the planned one count.
        if (planned == given || item.state != ItemState::Done)
            continue;
        // Every renamed item is counted, but only the first ReportedNames are written as "planned
        // → given" lines.
        if (++renamedCount <= ReportedNames)
            renamed +=
                QStringLiteral("\n%1 → %2").arg(QFileInfo(planned).fileName(), QFileInfo(given).fileName());
    }
    if (renamedCount == 0)
        return {};
    return QStringLiteral(
               "予定していた番号の名前が、番号を決めた後にほかの処理 (別のウィンドウやコンピューター) で"
               "使われていたため、%1 個のファイルを次の番号の名前にしました。\n")
               .arg(renamedCount) +
           renamed + more(renamedCount, std::min(renamedCount, ReportedNames));
}

// Existing files the batch sent to the Trash, named as the user knew them: the name the new copy took.
QString trashedPart(const BatchPlan& plan, const BatchOutcome& outcome)
{
    // An item counts as trashed when its outcome's trashed field is non-empty.
    QStringList names;
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        if (!outcome.items.at(i).trashed.isEmpty())
            names << plan.items.at(i).newName;
    }
    if (names.isEmpty())
        return {};
    return namesPart(
        QStringLiteral("同じ名前の既存のファイル %1 個をごみ箱に移しました。\n").arg(names.size()), names);
}
} // namespace

// Parts come in a fixed order: cancel summary, unknown results, out-of-range number, failures,
// folders left out, read-back mismatches, renamed files and trashed files.
QString Texts::batchReport(const BatchPlan& plan, const BatchOutcome& outcome)
{
    QStringList parts;
    const QString what = outcome.move ? QStringLiteral("移動") : QStringLiteral("コピー");
    // What the batch did before it stopped, and what it left; failures follow as in any batch.
    if (outcome.cancelled)
        parts << cancelledPart(plan, outcome, what);
    parts << unknownPart(plan, outcome);
    // After a cancel the out-of-range note is skipped: the cancel summary already says what was
    // left.
    if (plan.outOfRange && !outcome.cancelled) {
        parts << QStringLiteral("連番が範囲 (0～9999) の外です: %1\n%2 個のファイルは%3していません。")
                     .arg(plan.badNumber)
                     .arg(plan.notCopied.size())
                     .arg(what);
    }
    // Entries left out before the batch (a dropped folder) are told apart: a folder is no file that failed.
    QList<const LeftOutSource*> folders;
    QList<const LeftOutSource*> leftOutFiles;
    // Each left-out entry goes to one of the two lists by its fault: folders get their own part,
    // any other reason is worded as a failure.
    for (const LeftOutSource& entry : plan.leftOut)
        (entry.reason.fault == Fault::IsFolder ? folders : leftOutFiles).push_back(&entry);
    parts << failedPart(plan, outcome, leftOutFiles, what);
    if (!folders.isEmpty()) {
        QStringList names;
        for (const LeftOutSource* folder : std::as_const(folders))
            names << QFileInfo(folder->fullName).fileName();
        parts << namesPart(QStringLiteral("%1 個のフォルダは%2していません。処理するのはファイルだけです。\n")
                               .arg(names.size())
                               .arg(what),
                           names);
    }
    // Where a medium changed a copy, how many moves it was checked on: the others passed the check.
    const int mismatched = outcome.failedCount(Fault::ReadBackMismatch);
    if (mismatched > 0) {
        parts << QStringLiteral(
                     "移動先で読み直して元と比べたファイル %1 個のうち、%2 個が一致しませんでした。"
                     "移動先の媒体が正しく書けていないおそれがあります。")
                     .arg(outcome.readBackCount())
                     .arg(mismatched);
    }
    parts << renamedPart(plan, outcome) << trashedPart(plan, outcome);
    // Parts with nothing to say return an empty QString, which compares equal to QString(), so
    // they are dropped before the blank-line join.
    parts.removeAll(QString());
    return parts.join(QStringLiteral("\n\n"));
}

// Lists the names already taken by the typed number, then asks whether to go on from next, which
// paddedSequence formats.
QString Texts::typedNumberQuestion(const QStringList& taken, int next)
{
    QString text =
        QStringLiteral("入力した番号の名前のファイルが、フォルダに %1 個あります。\n").arg(taken.size());
    int listed = 0;
    for (; listed < taken.size() && listed < ReportedNames; ++listed)
        text += QLatin1Char('\n') + QFileInfo(taken.at(listed)).fileName();
    return text + more(int(taken.size()), listed) +
           QStringLiteral("\n\nフォルダの最後のファイルに続けて、%1 から付けますか？\n"
                          "「いいえ」なら入力した番号で付け、今あるファイルはごみ箱に移します。")
               .arg(paddedSequence(next));
}

QString Texts::destinationNotAnswering(const QString& folder)
{
    return QStringLiteral(
               "コピー先のフォルダから応答がないため、何もしませんでした。接続を確かめてください。\n\n%1")
        .arg(folder);
}

QString Texts::foldersNotAnswering(const QStringList& folders)
{
    // Lists the folders that gave no answer and points the user to the path load (Ctrl+L) once the
    // connection is back.
    QString text = QStringLiteral("次のフォルダから応答がないため、そのスロットを使えないようにしました。"
                                  "接続を確かめてから、パスの読み込み (Ctrl+L) をやり直してください。\n");
    int listed = 0;
    for (; listed < folders.size() && listed < ReportedNames; ++listed)
        text += QLatin1Char('\n') + folders.at(listed);
    return text + more(int(folders.size()), listed);
}

QString Texts::leftOverQuestion(const QStringList& leftOvers)
{
    // The count and the first names of the temporary files left by a cut-off batch, followed by a
    // question about moving them to the Trash.
    QString text = QStringLiteral("コピー先に、中断された処理の一時ファイルが %1 個残っています "
                                  "(中身はコピー途中のファイルです)。\n")
                       .arg(leftOvers.size());
    int listed = 0;
    for (; listed < leftOvers.size() && listed < ReportedNames; ++listed)
        text += QLatin1Char('\n') + leftOvers.at(listed);
    return text + more(int(leftOvers.size()), listed) + QStringLiteral("\n\nごみ箱に移しますか？");
}

// Pairs names.at(i) with failures.at(i), so failures must hold at least as many entries as the
// names listed, up to ReportedNames.
QString Texts::leftOversNotTrashed(const QStringList& names, const QList<Result>& failures)
{
    // No names means nothing failed, and the empty string tells the caller not to show a message.
    if (names.isEmpty())
        return {};
    QString text = QStringLiteral("%1 個の一時ファイルをごみ箱に移せませんでした。\n").arg(names.size());
    int listed = 0;
    for (; listed < names.size() && listed < ReportedNames; ++listed)
        text += QStringLiteral("\n%1: %2")
                    .arg(QFileInfo(names.at(listed)).fileName(), fault(failures.at(listed)));
    return text + more(int(names.size()), listed);
}

QString Texts::undoQuestion(const BatchRecord& record)
{
    const QString what = record.move ? QStringLiteral("移動") : QStringLiteral("コピー");
    // QString::arg fills every %1 with the verb, then %2 with the number of files written and %3
    // with the destination.
    return QStringLiteral("最後の%1を元に戻しますか？\n\n%1したファイル: %2 個\n%1先: %3")
        .arg(what)
        .arg(record.filesWritten())
        .arg(record.destination);
}

QString Texts::undoReport(const UndoOutcome& outcome)
{
    // An undo that put everything back gives an empty report.
    if (outcome.left.isEmpty())
        return {};
    const int count = static_cast<int>(outcome.left.size());
    QString text =
        QStringLiteral("%1 個のファイルは元に戻せませんでした。そのままにしてあります。\n").arg(count);
    int listed = 0;
    for (; listed < count && listed < ReportedNames; ++listed) {
        const UndoOutcome::Left& left = outcome.left.at(listed);
        text += QStringLiteral("\n%1: %2").arg(QFileInfo(left.name).fileName(), fault(left.failure));
    }
    return text + more(count, listed);
}

QString Texts::saveFailed(const QString& fileName, const Result& failure)
{
    // Both arguments go into one arg call, so a % sign in the file name cannot be read as a marker
    // for the fault text.
    return QStringLiteral("ファイルを保存できませんでした。元のファイルはそのままです。\n%1\n%2")
        .arg(fileName, fault(failure));
}

namespace {
// ListFile::Unstorable::Other and any value not listed fall to the generic text: the line would
// not read back as written.
QString unstorableReason(ListFile::Unstorable reason)
{
    switch (reason) {
    case ListFile::Unstorable::LineBreak:
        return QStringLiteral("改行を含んでいます");
    case ListFile::Unstorable::QuoteAndComma:
        return QStringLiteral("コンマ (,) と \" を両方含んでいます");
    case ListFile::Unstorable::QuoteAndBlanks:
        return QStringLiteral("\" を含み、前か後ろに空白があります");
    case ListFile::Unstorable::LeadingQuote:
        return QStringLiteral("\" で始まっています");
    case ListFile::Unstorable::CharacterSet:
        return QStringLiteral("ファイルの文字コードで書けない文字を含んでいます");
    case ListFile::Unstorable::TooLong:
        return QStringLiteral("長すぎます");
    case ListFile::Unstorable::Other:
        break;
    }
    return QStringLiteral("読み込み直すと元のとおりに戻りません");
}
} // namespace

QString Texts::notStored(const QString& fileName, const QList<ListFile::NotStored>& notStored)
{
    QString text = QStringLiteral("次のスロットのコピー先は保存できませんでした。\n"
                                  "ファイルのその行は前のままにして、ほかのスロットを保存しました。\n%1\n")
                       .arg(fileName);
    // The slot number is made one-based, so the first slot reads as 1.
    for (const ListFile::NotStored& slot : notStored)
        text += QStringLiteral("\n上から %1 番目のスロット: %2")
                    .arg(slot.slot + 1)
                    .arg(unstorableReason(slot.reason));
    return text;
}

AnswerCaptions Texts::answers()
{
    // The & in the Yes and No captions marks their Alt key mnemonics.
    return {QStringLiteral("OK"), QStringLiteral("キャンセル"), QStringLiteral("はい(&Y)"),
            QStringLiteral("いいえ(&N)")};
}

ListFileTexts Texts::listFile()
{
    // saveFailed and notStored are handed over as function pointers, so the list-file code builds
    // its messages with these texts.
    return {title(), QStringLiteral("ファイルを上書きします。"),
            QStringLiteral("内容は変更されています。保存しますか？"), &saveFailed, &notStored};
}

QString Texts::statusAtStart()
{
    return title() + QStringLiteral("β");
}

QString Texts::batchRunning()
{
    return QStringLiteral("変換中");
}

QString Texts::batchEnded()
{
    return QStringLiteral("変換終了");
}

QString Texts::pathButtonCaption(bool clearMode)
{
    return clearMode ? QStringLiteral("Clear") : QStringLiteral("GetPath");
}

QString Texts::startButtonCaption(bool usable)
{
    return usable ? QStringLiteral("Rename") : QStringLiteral("Disabled");
}

QString Texts::pathButtonTip(bool clearMode)
{
    return clearMode ? QStringLiteral("パスをクリアします") : QStringLiteral("パスを収得します");
}

QString Texts::changeButtonTip(bool clearMode)
{
    return clearMode ? QStringLiteral("Clearボタンの機能をGetPathに変更します")
                     : QStringLiteral("GetPathボタンの機能をClearに変更します");
}

QString Texts::startButtonTip(bool move)
{
    return move ? QStringLiteral("移動を開始します") : QStringLiteral("コピーを開始します");
}

const Texts::MainWindowTexts& Texts::mainWindow()
{
    // Built once on first call; the order of the strings must follow the declaration order of
    // MainWindowTexts's members, since aggregate initialization assigns them by position.
    static const MainWindowTexts texts{
        QStringLiteral("コピー先フォルダ"),
        QStringLiteral("不変部分を入力します"),
        QStringLiteral("連番の開始値を入力します"),
        QStringLiteral("ドライブを選択します"),
        QStringLiteral("フォルダを選択します"),
        QStringLiteral("ファイルを選択します"),
        QStringLiteral("↑Action Change"),
        QStringLiteral("&Load"),
        QStringLiteral("コピー先パスの一覧を読み込みます"),
        QStringLiteral("&Save"),
        QStringLiteral("コピー先パスの一覧を保存します"),
        QStringLiteral("リネーム後は削除する(&D)"),
        QStringLiteral("リネーム後に削除するかを指定します"),
        QStringLiteral("&End"),
        QStringLiteral("アプリケーションを終了します"),
        QStringLiteral("メニュー(&M)"),
        QStringLiteral("パスの読み込み(&L)"),
        QStringLiteral("パスの書き込み(&S)"),
        QStringLiteral("パスをオールクリア(&D)"),
        QStringLiteral("元に戻す(&U)"),
        QStringLiteral("終了(&X)"),
        QStringLiteral("ヘルプ(&H)"),
        QStringLiteral("説明書の表示(&T)"),
        QStringLiteral("バージョン情報(&V)"),
    };
    return texts;
}

namespace {
// The batch's verb in the texts the program adds: one per kind of batch.
QString verb(bool move)
{
    return move ? QStringLiteral("移動") : QStringLiteral("コピー");
}
} // namespace

const Texts::ProgressTexts& Texts::progress(bool move)
{
    // One factory builds both kinds, so the copy and move texts differ only in the verb.
    static const auto make = [](bool moving) {
        return ProgressTexts{
            QStringLiteral("%1の進行状況").arg(verb(moving)),
            QStringLiteral("%1中のファイル").arg(verb(moving)),
            QStringLiteral("ファイル名"),
            QStringLiteral("進行状況"),
            QStringLiteral("速度"),
            QStringLiteral("残り時間"),
            QStringLiteral("キャンセル"),
        };
    };
    // Index 0 holds the copy texts and index 1 the move texts, matching the index picked below.
    static const ProgressTexts texts[] = {make(false), make(true)};
    return texts[move ? 1 : 0];
}

const Texts::PreviewTexts& Texts::preview(bool move)
{
    // Same scheme as progress: the verb goes into the titles and the destination labels, and every
    // other caption is shared.
    static const auto make = [](bool moving) {
        return PreviewTexts{
            QStringLiteral("名前の確認(&P)..."),
            QStringLiteral("%1の前の名前の確認").arg(verb(moving)),
            QStringLiteral("新しい名前の一覧"),
            QStringLiteral("元の名前"),
            QStringLiteral("新しい名前"),
            QStringLiteral("サイズ"),
            QStringLiteral("確認"),
            QStringLiteral("ファイル数と合計サイズ"),
            QStringLiteral("%1先の空き容量").arg(verb(moving)),
            QStringLiteral("容量の不足"),
            QStringLiteral("確認の進行状況"),
            QStringLiteral("実行"),
            QStringLiteral("重複を除いて実行"),
            QStringLiteral("閉じる"),
            QStringLiteral("選んだファイルの絵"),
            QStringLiteral("%1先の同じファイルの絵").arg(verb(moving)),
        };
    };
    static const PreviewTexts texts[] = {make(false), make(true)};
    return texts[move ? 1 : 0];
}

// Each set mark adds one word, joined with the Japanese comma; no marks give an empty string.
// NameTooLong and NameRefused share one word.
QString Texts::previewMarks(unsigned marks, const QString& sameAs)
{
    QStringList parts;
    if (marks & PreviewMark::ToTrash)
        parts << QStringLiteral("ごみ箱へ");
    if (marks & PreviewMark::SameContent)
        parts << QStringLiteral("重複 (%1)").arg(sameAs);
    if (marks & PreviewMark::OutOfRange)
        parts << QStringLiteral("範囲外");
    // Either name mark alone, or both together, adds a single word, never two.
    if (marks & (PreviewMark::NameTooLong | PreviewMark::NameRefused))
        parts << QStringLiteral("名前不可");
    if (marks & PreviewMark::TooLarge)
        parts << QStringLiteral("大きすぎ");
    return parts.join(QStringLiteral("、"));
}

// Below 1024 bytes the exact count is shown; larger sizes are divided by 1024 per step with one
// decimal. Example: 5 × 1024³ bytes starts at 5 × 1024² KB and steps down twice to 5.0 GB.
QString Texts::fileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 バイト").arg(bytes);
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // The unit index stops at 4, so anything beyond is still shown in PB, with a larger number.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// Adding 0.5 before the cast to qint64 rounds a non-negative speed to the nearest byte instead of
// cutting it down.
QString Texts::speed(double bytesPerSecond)
{
    // The sizes' own units and steps: a speed reads as the sizes beside it do.
    return QStringLiteral("%1/s").arg(fileSize(static_cast<qint64>(bytesPerSecond + 0.5)));
}

QString Texts::previewTotals(int count, qint64 bytes)
{
    // A negative total stands for a size not known yet: only the file count is shown.
    if (bytes < 0)
        return QStringLiteral("%1 個のファイル").arg(count);
    return QStringLiteral("%1 個のファイル、合計 %2").arg(count).arg(fileSize(bytes));
}

QString Texts::previewFree(std::optional<qint64> bytes, bool move)
{
    // With no known free space, the word for "unknown" stands where the size would be.
    return QStringLiteral("%1先の空き: %2")
        .arg(verb(move), bytes ? fileSize(*bytes) : QStringLiteral("不明"));
}

QString Texts::previewNoFit(qint64 needed, std::optional<qint64> free, bool move)
{
    // Empty when the free space is unknown or large enough. Example: 10 GB needed with 4 GB free
    // reports 6.0 GB still missing.
    if (!free || needed <= *free)
        return {};
    return QStringLiteral("空きが足りません。あと %1 必要です。入りきらないファイルは%2できません。")
        .arg(fileSize(needed - *free), verb(move));
}

QString Texts::previewProgress(qint64 done, qint64 total, bool finished)
{
    if (finished)
        return QStringLiteral("確認が終わりました。");
    // Without a positive total there is no percentage, which also keeps the division below away
    // from zero.
    if (total <= 0)
        return QStringLiteral("確認中...");
    // Capped at 100, so a done count that passes the total never shows more than 100%.
    return QStringLiteral("同じ内容のファイルを確認中... %1%").arg(std::min<qint64>(100, done * 100 / total));
}

QString Texts::spaceQuestion(qint64 needed, qint64 free, const QString& folder, bool move)
{
    // The multi-argument arg fills %1 to %4 in order, and both %4 markers take the verb.
    return QStringLiteral("%4先の空きが足りません。\n\n%1\n必要な容量: %2\n空き容量: %3\n\n"
                          "入りきらないファイルは%4できません。続けますか？")
        .arg(folder, fileSize(needed), fileSize(free), verb(move));
}

const Texts::ManualWindowTexts& Texts::manualWindow()
{
    static const ManualWindowTexts texts{QStringLiteral("&Close")};
    return texts;
}

QString Texts::manualUnreadableRow(const QString& fileName)
{
    // Becomes a list row in the manual window when the manual file cannot be read.
    return QStringLiteral("説明書ファイル %1 を読み込めませんでした。").arg(fileName);
}

QString Texts::manualCutRow()
{
    // The last row shown when the manual is cut at its limits.
    return QStringLiteral("（説明書が長すぎるため、ここから先は表示していません）");
}

// Examples: 125 seconds read as 2 minutes 5 seconds; 3725 seconds read as 1 hour 2 minutes, since
// the seconds are dropped past an hour.
QString Texts::timeLeft(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("残り %1 秒").arg(seconds);
    if (seconds < 3600)
        return QStringLiteral("残り %1 分 %2 秒").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("残り %1 時間 %2 分").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

QStringList Texts::aboutLines(const QString& contactAddress)
{
    // The caller's contact text is put in as the third of the five lines.
    return {QStringLiteral("このアプリケーションで致命的な"), QStringLiteral("エラーが出た人は､"),
            contactAddress, QStringLiteral("まで連絡して下さい｡ちゃんと対処"),
            QStringLiteral("したいと思います｡")};
}

QString Texts::logoCredit()
{
    return QStringLiteral("ロゴ: Mavelor プロジェクト作");
}
