/*
 * Tests Texts, which turns Result failure codes, batch plans and outcomes, and preview figures
 * into the Japanese sentences the user reads. fault() compares whole sentences for each Fault,
 * including an outer fault wrapped around a cause with because(). The batchReport tests build a
 * BatchPlan and a matching BatchOutcome by hand, then check that the report holds or lacks given
 * phrases, or equals a whole text. previewLines compares sizes, marks, speeds and fit lines, and
 * batchVerb checks that each text around a batch uses only the verb of its kind.
 */
#include "BatchCopy.h"
#include "BatchPlan.h"
#include "BatchPreview.h"
#include "Texts.h"

#include <QtTest>

#include <cerrno>

// Lets Result serve as a QTest column type, fetched with QFETCH in fault() and
// reportOfLeftAndStopped().
Q_DECLARE_METATYPE(Result)

// The sentence for every failure code. The codes come from host, workspace and listfile; the words
// the user reads are made only here, and must stay as they were when each layer made its own.
class TestTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fault_data();
    void fault();
    void batchReport_data();
    void batchReport();
    void reportOfLeftAndStopped_data();
    void reportOfLeftAndStopped();
    void reportOfUnknown_data();
    void reportOfUnknown();
    void previewLines_data();
    void previewLines();
    void batchVerb_data();
    void batchVerb();
};

namespace {
// Builds the cause's failure, with its errno and system text, then wraps it under the outer fault.
// The expected text is the outer sentence followed by the cause's sentence.
Result withCause(Fault fault, Fault cause, int error = 0, const QString& systemText = {})
{
    return Result::failure(cause, error, {}, systemText).because(fault);
}
} // namespace

void TestTexts::fault_data()
{
    QTest::addColumn<Result>("result");
    QTest::addColumn<QString>("text");

    // Prefixes shared by the rows that wrap a cause; each ends in ": " before the cause's own
    // sentence.
    const QString notReplaced =
        QStringLiteral("同じ名前の既存のファイルをごみ箱に移せないため、置き換えませんでした: ");
    const QString notRestored = QStringLiteral("置き換えたファイルをごみ箱から戻せません: ");

    QTest::newRow("success") << Result::success() << QString();
    // The system's reasons in the user's words; its own English words in parentheses at most.
    const auto said = [](const char* words, int error) {
        // qt_error_string gives the platform's text for the errno, so the expected string follows
        // the platform's wording of the same error.
        return QString::fromUtf8(words) + QStringLiteral(" (") + qt_error_string(error) + QLatin1Char(')');
    };
    QTest::newRow("cancelled") << Result::failure(Fault::Cancelled, ECANCELED) << "キャンセルされました";
    QTest::newRow("system: errno") << Result::systemFailure(ENOSPC)
                                   << said("ディスクの空きが足りません", ENOSPC);
    // With a system text and no errno, the generic system sentence carries that text in
    // parentheses, and the path is not shown.
    QTest::newRow("system: its own words")
        << Result::failure(Fault::System, 0, QStringLiteral("/x/mavelor.ini"), QStringLiteral("Disk full"))
        << QStringLiteral("システムのエラーです (Disk full)");
    QTest::newRow("system: read-only file system")
        << Result::systemFailure(EROFS) << said("読み取り専用のファイルシステムです", EROFS);
    QTest::newRow("system: a number without words")
        << Result::systemFailure(EHWPOISON) << said("システムのエラーです (エラー番号 133)", EHWPOISON);
    // The path does not enter the sentence; only the errno chooses the words.
    QTest::newRow("dangling link") << Result::systemFailure(ENOENT, QStringLiteral("/s/dangling"))
                                   << said("ファイルまたはフォルダがありません", ENOENT);
    QTest::newRow("source is a folder") << Result::systemFailure(EISDIR) << said("フォルダです", EISDIR);
    QTest::newRow("source not regular")
        << Result::failure(Fault::NotRegular) << QStringLiteral("通常のファイルではありません");
    // NameTaken and FolderAtName ignore their errno: no system words follow their fixed sentence.
    QTest::newRow("name taken") << Result::failure(Fault::NameTaken, EEXIST)
                                << QStringLiteral("同じ名前のファイルがあります");
    QTest::newRow("folder at name") << Result::failure(Fault::FolderAtName, EISDIR)
                                    << QStringLiteral("同じ名前のフォルダがあります");
    // TrashUnavailable adds no errno text either, so the wrapped ENOTDIR yields only the trash
    // sentences after the prefix.
    QTest::newRow("not replaced: no trash")
        << withCause(Fault::NotReplaced, Fault::TrashUnavailable, ENOTDIR)
        << notReplaced + QStringLiteral("ごみ箱に移せません: ごみ箱のフォルダを作れません");
    QTest::newRow("not replaced: trash refused") << withCause(Fault::NotReplaced, Fault::NotTrashed, EACCES)
                                                 << notReplaced + QStringLiteral("ごみ箱に移せません: ") +
                                                        said("アクセスが許可されていません", EACCES);
    QTest::newRow("not replaced: trash refused in its own words")
        << withCause(Fault::NotReplaced, Fault::NotTrashed, EPERM, QStringLiteral("Operation not permitted"))
        << notReplaced + QStringLiteral("ごみ箱に移せません: ") + said("アクセスが許可されていません", EPERM);
    QTest::newRow("source changed") << Result::failure(Fault::SourceChanged, EBUSY)
                                    << QStringLiteral("移動中に移動元が変更されたため、移動元を残しました");
    // SourceNotRemoved, like NotTrashed below, does carry the errno's words after its own
    // sentence.
    QTest::newRow("source not removed") << Result::failure(Fault::SourceNotRemoved, EACCES)
                                        << QStringLiteral("コピー済みですが移動元を削除できません: ") +
                                               said("アクセスが許可されていません", EACCES);
    QTest::newRow("read back differs")
        << Result::failure(Fault::ReadBackMismatch)
        << QStringLiteral("移動先で読み直した内容が元と一致しないため、移動元を残しました");
    QTest::newRow("not trashed") << Result::failure(Fault::NotTrashed, EXDEV)
                                 << QStringLiteral("ごみ箱に移せません: ") +
                                        said("別のファイルシステムへは移せません", EXDEV);
    QTest::newRow("no trash") << Result::failure(Fault::TrashUnavailable, ENOTDIR)
                              << QStringLiteral("ごみ箱に移せません: ごみ箱のフォルダを作れません");
    QTest::newRow("no longer in the trash")
        << Result::failure(Fault::NotInTrash, ENOENT)
        << QStringLiteral("ごみ箱にありません (ごみ箱が空にされたか、別のファイルに置き換わっています)");
    // For BlockerFailed the path field holds a name that goes into the sentence as given.
    QTest::newRow("blocker failed")
        << Result::failure(Fault::BlockerFailed, 0, QStringLiteral("IMG_0002.JPG"))
        << QStringLiteral("先に処理するはずの IMG_0002.JPG が処理できなかったため、上書きしませんでした");
    QTest::newRow("overwrites a file left out")
        << Result::failure(Fault::OverwritesNotCopied)
        << QStringLiteral("連番の範囲外で処理されない選択ファイルを上書きするため、処理しませんでした");
    QTest::newRow("changed since the batch")
        << Result::failure(Fault::ChangedSinceBatch) << QStringLiteral("処理の後で変更されています");
    // Only the file name of the path is shown, so /photos/IMG_0001.JPG is said as IMG_0001.JPG.
    QTest::newRow("original name taken")
        << Result::failure(Fault::OriginalNameTaken, EEXIST, QStringLiteral("/photos/IMG_0001.JPG"))
        << QStringLiteral("元の名前 IMG_0001.JPG が使われています");
    QTest::newRow("source changed since the batch")
        << Result::failure(Fault::SourceChangedSinceBatch, 0, QStringLiteral("/photos/IMG_0001.JPG"))
        << QStringLiteral("元のファイル IMG_0001.JPG が処理の後で変更されています "
                          "(処理の前の内容はこのファイルにしかありません)");
    // A wrapped System cause with EEXIST gets the generic same-name words, not NameTaken's
    // sentence about a file.
    QTest::newRow("not restored: name taken") << withCause(Fault::NotRestored, Fault::System, EEXIST)
                                              << notRestored + said("同じ名前のものがあります", EEXIST);
    // A wrapped cause that is not a system failure keeps its whole sentence, with no errno text,
    // after the prefix.
    QTest::newRow("not restored: moved back but source changed")
        << withCause(Fault::NotRestored, Fault::SourceChanged, EBUSY)
        << notRestored + QStringLiteral("移動中に移動元が変更されたため、移動元を残しました");
    QTest::newRow("not restored: gone from the trash")
        << withCause(Fault::NotRestored, Fault::NotInTrash, ESTALE)
        << notRestored +
               QStringLiteral("ごみ箱にありません (ごみ箱が空にされたか、別のファイルに置き換わっています)");
}

void TestTexts::fault()
{
    QFETCH(Result, result);
    QFETCH(QString, text);
    // Texts::fault gives an empty string for success, as the first row expects.
    QCOMPARE(Texts::fault(result), text);
}

void TestTexts::batchReport_data()
{
    // Two items, the second failed; the plan stopped before a third file. readBack: both were moves
    // read back; differed: the second failed that check, else its name was taken.
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("outOfRange");
    QTest::addColumn<bool>("readBack");
    QTest::addColumn<bool>("differed");
    // holds lists phrases the report must contain; lacks lists phrases it must not, such as the
    // other batch kind's verb.
    QTest::addColumn<QStringList>("holds");
    QTest::addColumn<QStringList>("lacks");
    QTest::newRow("copy failed") << false << false << false << false
                                 << QStringList{"1 個のファイルをコピーできませんでした。"}
                                 << QStringList{"移動"};
    // Reading back with no mismatch adds no read-back summary, hence 読み直 in lacks.
    QTest::newRow("move failed, read back the same")
        << true << false << true << false << QStringList{"1 個のファイルを移動できませんでした。"}
        << QStringList{"コピー", "読み直"};
    // The out-of-range file is counted as not copied, in a sentence apart from the failed b.jpg.
    QTest::newRow("copy beyond the last number")
        << false << true << false << false
        << QStringList{"1 個のファイルはコピーしていません。", "コピーできませんでした"}
        << QStringList{"移動"};
    QTest::newRow("move beyond the last number")
        << true << true << false << false
        << QStringList{"1 個のファイルは移動していません。", "移動できませんでした"} << QStringList{"コピー"};
    // With a mismatch, the failure line names b.jpg, and a summary sets the 2 items read back
    // against the 1 that differed.
    QTest::newRow("move read back, one differed")
        << true << false << true << true
        << QStringList{"1 個のファイルを移動できませんでした。",
                       "b.jpg: 移動先で読み直した内容が元と一致しないため、移動元を残しました",
                       "移動先で読み直して元と比べたファイル 2 個のうち、1 個が一致しませんでした。"}
        << QStringList{"コピー"};
}

void TestTexts::batchReport()
{
    QFETCH(bool, move);
    QFETCH(bool, outOfRange);
    QFETCH(bool, readBack);
    QFETCH(bool, differed);
    QFETCH(QStringList, holds);
    QFETCH(QStringList, lacks);

    // Items carry a bare name, a source under /s/ and a target under /d/ with a p prefix; failure
    // lines name them by the bare name.
    BatchPlan plan;
    for (const char* name : {"a.jpg", "b.jpg"}) {
        BatchItem item;
        item.name = QLatin1String(name);
        item.oldName = QStringLiteral("/s/") + item.name;
        item.newName = QStringLiteral("/d/p") + item.name;
        plan.items << item;
    }
    // An out-of-range plan carries the bad number and the source it left out, c.jpg, which the
    // report counts as not copied.
    if (outOfRange) {
        plan.outOfRange = true;
        plan.badNumber = QStringLiteral("10000");
        plan.notCopied << QStringLiteral("/s/c.jpg");
    }
    BatchOutcome outcome;
    outcome.move = move;
    // One outcome per plan item, in the same order: a done, b failed.
    outcome.items.resize(2);
    outcome.items[0].state = ItemState::Done;
    outcome.items[1].state = ItemState::Failed;
    outcome.items[1].failure =
        differed ? Result::failure(Fault::ReadBackMismatch) : Result::failure(Fault::NameTaken, EEXIST);
    outcome.items[0].readBack = outcome.items[1].readBack = readBack;

    const QString report = Texts::batchReport(plan, outcome);
    for (const QString& text : holds)
        QVERIFY2(report.contains(text), qPrintable(report));
    for (const QString& text : lacks)
        QVERIFY2(!report.contains(text), qPrintable(report));
    // Without a mismatch, b.jpg failed with NameTaken, so its line is checked here rather than in
    // each row's holds.
    if (!differed)
        QVERIFY2(report.contains(QStringLiteral("b.jpg: 同じ名前のファイルがあります")), qPrintable(report));
}

void TestTexts::reportOfLeftAndStopped_data()
{
    // Three planned copies a.jpg, b.jpg, c.jpg (a done, b as the row says, c not run), and what a drop
    // left out before the batch.
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<Result>("bFailure"); // b failed for it; success: b done
    QTest::addColumn<QString>("leftOut"); // "folder", "dangling" or none
    QTest::addColumn<QStringList>("holds");
    QTest::addColumn<QStringList>("lacks");
    // A cause nested two levels deep: NotReplaced over NotTrashed with EXDEV, ending in the
    // system's own words for that errno.
    QTest::newRow("existing file not trashed across file systems")
        << false << withCause(Fault::NotReplaced, Fault::NotTrashed, EXDEV) << QString()
        << QStringList{"1 個のファイルをコピーできませんでした。",
                       "b.jpg: 同じ名前の既存のファイルをごみ箱に移せないため、置き換えませんでした: "
                       "ごみ箱に移せません: 別のファイルシステムへは移せません (Invalid cross-device link)"}
        << QStringList{"キャンセル"};
    // A dangling link left out before the batch counts as a file that could not be copied and is
    // listed by its last path part with the errno sentence; no folder sentence appears.
    QTest::newRow("dropped dangling link")
        << false << Result::success() << "dangling"
        << QStringList{"1 個のファイルをコピーできませんでした。",
                       "dangling: ファイルまたはフォルダがありません (No such file or directory)"}
        << QStringList{"フォルダは"};
    // A left-out folder gets its own sentence with its name, photos, and is not counted as a
    // failed copy.
    QTest::newRow("dropped folder")
        << false << Result::success() << "folder"
        << QStringList{"1 個のフォルダはコピーしていません。処理するのはファイルだけです。\n\nphotos"}
        << QStringList{"ファイルをコピーできませんでした"};
    // a and b done make 2 of 3 copied; c, not run, is listed as left in place, and no failure
    // sentence appears.
    QTest::newRow("cancelled")
        << true << Result::success() << QString()
        << QStringList{"キャンセルしました。3 個のファイルのうち、2 個をコピーしました。\n"
                       "1 個のファイルはコピーしていません。元の場所にあります。\n\nc.jpg"}
        << QStringList{"できませんでした"};
    // With b failed and c not run, only a counts as copied: 1 of 3 copied, 1 not copied and 1
    // failed, each said in its own sentence.
    QTest::newRow("cancelled after a failure")
        << true << Result::systemFailure(ENOSPC) << QString()
        << QStringList{"キャンセルしました。3 個のファイルのうち、1 個をコピーしました。",
                       "1 個のファイルはコピーしていません。", "1 個のファイルをコピーできませんでした。",
                       "b.jpg: ディスクの空きが足りません"}
        << QStringList{};
}

void TestTexts::reportOfLeftAndStopped()
{
    QFETCH(bool, cancelled);
    QFETCH(Result, bFailure);
    QFETCH(QString, leftOut);
    QFETCH(QStringList, holds);
    QFETCH(QStringList, lacks);

    // All three items start Done; the row then fails b, stops c or adds an entry to leftOut.
    BatchPlan plan;
    BatchOutcome outcome;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        BatchItem item;
        item.name = QLatin1String(name);
        item.oldName = QStringLiteral("/s/") + item.name;
        item.newName = QStringLiteral("/d/p") + item.name;
        plan.items << item;
        ItemOutcome done;
        done.state = ItemState::Done;
        outcome.items << done;
    }
    // A success in bFailure leaves b Done.
    if (!bFailure.ok()) {
        outcome.items[1].state = ItemState::Failed;
        outcome.items[1].failure = bFailure;
    }
    // Cancelling marks c NotRun, which puts it in the not-copied list of the report.
    if (cancelled) {
        outcome.cancelled = true;
        outcome.items[2].state = ItemState::NotRun;
    }
    // Each leftOut entry pairs a source path with why it was left out: IsFolder for a folder,
    // ENOENT for a dangling link.
    if (leftOut == QLatin1String("folder"))
        plan.leftOut.push_back(
            {QStringLiteral("/s/photos"), Result::failure(Fault::IsFolder, 0, "/s/photos")});
    else if (leftOut == QLatin1String("dangling"))
        plan.leftOut.push_back({QStringLiteral("/s/dangling"), Result::systemFailure(ENOENT, "/s/dangling")});

    const QString report = Texts::batchReport(plan, outcome);
    for (const QString& text : holds)
        QVERIFY2(report.contains(text), qPrintable(report));
    for (const QString& text : lacks)
        QVERIFY2(!report.contains(text), qPrintable(report));
}

void TestTexts::reportOfUnknown_data()
{
    // A cancelled batch of a.jpg (done), b.jpg (its worker never came back) and c.jpg (not run): b is
    // neither done nor left, and what is said of its source holds for a copy and for a move.
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("report");
    // The whole text is compared: 1 of 3 done (a), c listed as not copied, then b in its own
    // paragraph. The Unknown item is counted in neither the done nor the not-copied figure.
    QTest::newRow("copy")
        << false
        << QStringLiteral("キャンセルしました。3 個のファイルのうち、1 個をコピーしました。\n"
                          "1 個のファイルはコピーしていません。元の場所にあります。\n\nc.jpg\n\n"
                          "次の 1 個のファイルは、媒体 (接続が切れた NAS など) が応答しないため、"
                          "コピーできたかどうかを確かめられませんでした。元のファイルはそのまま残っています。"
                          "コピーがあとからコピー先に現れることがあります。\n\nb.jpg");
    // For a move, the paragraph adds that the source is not removed until the target is confirmed,
    // so b is either still at its source or complete at its target.
    QTest::newRow("move")
        << true
        << QStringLiteral("キャンセルしました。3 個のファイルのうち、1 個を移動しました。\n"
                          "1 個のファイルは移動していません。元の場所にあります。\n\nc.jpg\n\n"
                          "次の 1 個のファイルは、媒体 (接続が切れた NAS など) が応答しないため、"
                          "移動できたかどうかを確かめられませんでした。移動元は移動先に完全に届いたことを"
                          "確かめるまで削除しないため、移動元にそのまま残っているか、移動先に完全に届いて"
                          "いるかのどちらかです。\n\nb.jpg");
}

void TestTexts::reportOfUnknown()
{
    QFETCH(bool, move);
    QFETCH(QString, report);
    BatchPlan plan;
    BatchOutcome outcome;
    outcome.cancelled = true;
    outcome.move = move;
    // Each pair gives an item's name and its outcome state; plan and outcome grow together so
    // their indexes match.
    for (const auto& [name, state] :
         {std::pair{"a.jpg", ItemState::Done}, std::pair{"b.jpg", ItemState::Unknown},
          std::pair{"c.jpg", ItemState::NotRun}}) {
        BatchItem item;
        item.name = QLatin1String(name);
        item.oldName = QStringLiteral("/s/") + item.name;
        item.newName = QStringLiteral("/d/p") + item.name;
        plan.items << item;
        ItemOutcome result;
        result.state = state;
        outcome.items << result;
    }
    QCOMPARE(Texts::batchReport(plan, outcome), report);
}

void TestTexts::previewLines_data()
{
    // Sizes at the unit steps, the marks together, and the fit line only when the batch does not fit.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // 1023 is the last size said in bytes; 1024 is the first said in KB, with one decimal.
    QTest::newRow("1023 bytes") << Texts::fileSize(1023) << "1023 バイト";
    QTest::newRow("1024 bytes") << Texts::fileSize(1024) << "1.0 KB";
    QTest::newRow("5 MiB") << Texts::fileSize(5 << 20) << "5.0 MB";
    // 3LL keeps 3 << 30 from overflowing int, since 3 GiB exceeds INT_MAX; 5 << 20 still fits.
    QTest::newRow("3 GiB") << Texts::fileSize(3LL << 30) << "3.0 GB";
    // Marks are joined by 、 in a fixed order, and SameContent carries the given name in
    // parentheses.
    QTest::newRow("every mark") << Texts::previewMarks(PreviewMark::ToTrash | PreviewMark::SameContent |
                                                           PreviewMark::OutOfRange | PreviewMark::NameRefused,
                                                       QStringLiteral("x.jpg"))
                                << "ごみ箱へ、重複 (x.jpg)、範囲外、名前不可";
    QTest::newRow("no mark") << Texts::previewMarks(0, QStringLiteral("x.jpg")) << "";
    // A total size of -1 gives the count alone.
    QTest::newRow("count before sizes") << Texts::previewTotals(3, -1) << "3 個のファイル";
    // The no-fit line appears only when the need exceeds the free space; equal figures (100 and
    // 100) or an unknown free space give an empty line.
    QTest::newRow("fits exactly") << Texts::previewNoFit(100, 100, false) << "";
    QTest::newRow("free unknown") << Texts::previewNoFit(100, std::nullopt, false) << "";
    // 101 needed with 100 free leaves the batch short by 1, said in fileSize's words.
    QTest::newRow("one byte short")
        << Texts::previewNoFit(101, 100, false)
        << "空きが足りません。あと 1 バイト 必要です。入りきらないファイルはコピーできません。";
    QTest::newRow("one byte short, move")
        << Texts::previewNoFit(101, 100, true)
        << "空きが足りません。あと 1 バイト 必要です。入りきらないファイルは移動できません。";
    QTest::newRow("free, move") << Texts::previewFree(2048, true) << "移動先の空き: 2.0 KB";
    QTest::newRow("free unknown, copy") << Texts::previewFree(std::nullopt, false) << "コピー先の空き: 不明";
    // A speed in the sizes' units and steps, 1024 bytes to the KB.
    QTest::newRow("speed under a KB") << Texts::speed(1000) << "1000 バイト/s";
    QTest::newRow("speed of 1.5 KB") << Texts::speed(1536) << "1.5 KB/s";
    // 12.5 * 1024 * 1024 = 13107200 bytes a second, said as 12.5 MB/s.
    QTest::newRow("speed of 12.5 MB") << Texts::speed(12.5 * 1024 * 1024) << "12.5 MB/s";
    // 150 of 100 is clamped to 100%.
    QTest::newRow("progress past the end")
        << Texts::previewProgress(150, 100, false) << "同じ内容のファイルを確認中... 100%";
}

void TestTexts::previewLines()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The texts were already made in previewLines_data; this test only compares them.
    QCOMPARE(text, expected);
}

void TestTexts::batchVerb_data()
{
    // What the program adds around a batch names it by what it does: コピー, or 移動 for a move, and
    // no other verb.
    QTest::addColumn<bool>("move");
    QTest::addColumn<QStringList>("texts");
    // One row for a copy and one for a move, each gathering the batch texts of that kind that this
    // test checks.
    for (const bool move : {false, true}) {
        const Texts::ProgressTexts& progress = Texts::progress(move);
        const Texts::PreviewTexts& preview = Texts::preview(move);
        QTest::addRow("%s", move ? "move" : "copy")
            << move
            << QStringList{progress.description,
                           progress.count,
                           preview.description,
                           preview.free,
                           preview.samePicture,
                           Texts::previewFree(1, move),
                           Texts::previewNoFit(2, 1, move),
                           Texts::spaceQuestion(2, 1, QStringLiteral("/d/"), move)};
    }
}

void TestTexts::batchVerb()
{
    QFETCH(bool, move);
    QFETCH(QStringList, texts);
    // Each text must use its kind's verb, must not use the other kind's verb, and must not use 処理,
    // which other texts such as the fault sentences do use.
    const QString said = move ? QStringLiteral("移動") : QStringLiteral("コピー");
    const QString notSaid = move ? QStringLiteral("コピー") : QStringLiteral("移動");
    // std::as_const keeps the loop from detaching the fetched list.
    for (const QString& text : std::as_const(texts)) {
        QVERIFY2(text.contains(said), qPrintable(text));
        QVERIFY2(!text.contains(notSaid) && !text.contains(QStringLiteral("処理")), qPrintable(text));
    }
}

QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
