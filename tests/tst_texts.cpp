#include "Texts.h"

#include <QtTest>

#include <cerrno>

Q_DECLARE_METATYPE(Result)

// The sentence for every failure code. The codes come from host, workspace and listfile; the words
// the user reads are made only here, and must stay as they were when each layer made its own.
class TestTexts : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fault_data();
    void fault();
};

namespace {
Result withCause(Fault fault, Fault cause, int error = 0, const QString& systemText = {})
{
    return Result::failure(cause, error, {}, systemText).because(fault);
}
} // namespace

void TestTexts::fault_data()
{
    QTest::addColumn<Result>("result");
    QTest::addColumn<QString>("text");

    const QString notReplaced =
        QStringLiteral("同じ名前の既存のファイルをごみ箱に移せないため、置き換えませんでした: ");
    const QString notRestored = QStringLiteral("置き換えたファイルをごみ箱から戻せません: ");

    QTest::newRow("success") << Result::success() << QString();
    QTest::newRow("cancelled") << Result::failure(Fault::Cancelled, ECANCELED) << qt_error_string(ECANCELED);
    QTest::newRow("system: errno") << Result::systemFailure(ENOSPC) << qt_error_string(ENOSPC);
    QTest::newRow("system: its own words")
        << Result::failure(Fault::System, 0, QStringLiteral("/x/mavelor.ini"), QStringLiteral("Disk full"))
        << QStringLiteral("Disk full");
    QTest::newRow("source is a folder") << Result::systemFailure(EISDIR) << qt_error_string(EISDIR);
    QTest::newRow("source not regular")
        << Result::failure(Fault::NotRegular) << QStringLiteral("通常のファイルではありません");
    QTest::newRow("name taken") << Result::failure(Fault::NameTaken, EEXIST)
                                << QStringLiteral("同じ名前のファイルがあります");
    QTest::newRow("folder at name") << Result::failure(Fault::FolderAtName, EISDIR)
                                    << QStringLiteral("同じ名前のフォルダーがあります");
    QTest::newRow("not replaced: no trash")
        << withCause(Fault::NotReplaced, Fault::TrashUnavailable, ENOTDIR)
        << notReplaced + QStringLiteral("ごみ箱に移せません: ごみ箱のフォルダーを作れません");
    QTest::newRow("not replaced: trash refused")
        << withCause(Fault::NotReplaced, Fault::NotTrashed, EACCES)
        << notReplaced + QStringLiteral("ごみ箱に移せません: ") + qt_error_string(EACCES);
    QTest::newRow("not replaced: trash refused in its own words")
        << withCause(Fault::NotReplaced, Fault::NotTrashed, EPERM, QStringLiteral("Operation not permitted"))
        << notReplaced + QStringLiteral("ごみ箱に移せません: Operation not permitted");
    QTest::newRow("source changed") << Result::failure(Fault::SourceChanged, EBUSY)
                                    << QStringLiteral("移動中に移動元が変更されたため、移動元を残しました");
    QTest::newRow("source not removed")
        << Result::failure(Fault::SourceNotRemoved, EACCES)
        << QStringLiteral("コピー済みですが移動元を削除できません: ") + qt_error_string(EACCES);
    QTest::newRow("not trashed") << Result::failure(Fault::NotTrashed, EXDEV)
                                 << QStringLiteral("ごみ箱に移せません: ") + qt_error_string(EXDEV);
    QTest::newRow("no trash") << Result::failure(Fault::TrashUnavailable, ENOTDIR)
                              << QStringLiteral("ごみ箱に移せません: ごみ箱のフォルダーを作れません");
    QTest::newRow("no longer in the trash")
        << Result::failure(Fault::NotInTrash, ENOENT)
        << QStringLiteral("ごみ箱にありません (ごみ箱が空にされたか、別のファイルに置き換わっています)");
    QTest::newRow("blocker failed")
        << Result::failure(Fault::BlockerFailed, 0, QStringLiteral("IMG_0002.JPG"))
        << QStringLiteral("先に処理するはずの IMG_0002.JPG が処理できなかったため、上書きしませんでした");
    QTest::newRow("overwrites a file left out")
        << Result::failure(Fault::OverwritesNotCopied)
        << QStringLiteral("連番の範囲外で処理されない選択ファイルを上書きするため、コピーしませんでした");
    QTest::newRow("changed since the batch")
        << Result::failure(Fault::ChangedSinceBatch) << QStringLiteral("処理の後で変更されています");
    QTest::newRow("original name taken")
        << Result::failure(Fault::OriginalNameTaken, EEXIST, QStringLiteral("/photos/IMG_0001.JPG"))
        << QStringLiteral("元の名前 IMG_0001.JPG が使われています");
    QTest::newRow("not restored: name taken")
        << withCause(Fault::NotRestored, Fault::System, EEXIST) << notRestored + qt_error_string(EEXIST);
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
    QCOMPARE(Texts::fault(result), text);
}

QTEST_GUILESS_MAIN(TestTexts)
#include "tst_texts.moc"
