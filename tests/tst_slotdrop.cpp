// Files dropped on a slot's row through the real main window, and the file list as a drag source.
#include "FileUrls.h"
#include "Form1.h"
#include "NativeName.h"
#include "TestMounts.h"
#include "WindowFixture.h"
#include "ui/FileList.h"

#include <QAction>
#include <QCheckBox>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The one slot row these drop tests aim at. rowIsMarkedWhileDragged also uses the rows at Slot - 1
// and Slot + 1, so this must leave a row on each side.
constexpr int Slot = 6;

// What the drop target answered at each step of one drag.
struct DropAnswer
{
    // Whether the target accepted the enter event; dropOn ignores each event before sending it, so
    // only the target can set this.
    bool entered = false;
    // Whether the target accepted the move event that follows the enter.
    bool moved = false;
    // Whether the target accepted the drop itself.
    bool dropped = false;
    // The action the drop event carries once the target has seen it. dropOn always sets it, and it
    // stays MoveAction unless the target changed it.
    Qt::DropAction action = Qt::IgnoreAction;
};

// A drag from another program over a widget, dropped there; the batch it starts has ended on return.
// The other side offers a move first, as file managers do.
DropAnswer dropOn(QWidget* target, const QPoint& at, const QMimeData* mime,
                  Qt::DropActions offered = Qt::MoveAction | Qt::CopyAction | Qt::LinkAction)
{
    // All three events share one place, one offered set and one MIME object, and each proposes
    // MoveAction. The tests can then see whether the target turns a move into a copy.
    DropAnswer answer;
    QDragEnterEvent enter(at, offered, mime, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    // Ignored before sending, so isAccepted() afterwards reports the target's own answer and not a
    // default.
    enter.ignore();
    QApplication::sendEvent(target, &enter);
    answer.entered = enter.isAccepted();
    QDragMoveEvent move(at, offered, mime, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(Qt::MoveAction);
    move.ignore();
    QApplication::sendEvent(target, &move);
    answer.moved = move.isAccepted();
    // Unlike the two events above, QDropEvent takes its position as a QPointF.
    QDropEvent drop(QPointF(at), offered, mime, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    drop.ignore();
    QApplication::sendEvent(target, &drop);
    answer.dropped = drop.isAccepted();
    // Read straight after the drop is sent and before the batch runs, as the dragging program
    // would see it.
    answer.action = drop.dropAction();
    // The batch runs once the drop has been answered.
    QCoreApplication::processEvents();
    return answer;
}

// The caller owns the returned object; the tests hold it in a std::unique_ptr.
QMimeData* urlMime(const QList<QUrl>& urls)
{
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    // File managers send the names as text too; a text box must not take it.
    QStringList text;
    for (const QUrl& url : urls)
        text << url.toString();
    mime->setText(text.join(QLatin1Char('\n')));
    return mime;
}

// A file under a name of raw bytes (not necessarily UTF-8).
bool createRaw(const QByteArray& path, const QByteArray& contents)
{
    // O_EXCL makes this fail if the name already exists. A leftover from an earlier run gives
    // false instead of a file with unknown contents. The final mode is still subject to the umask.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, compared against the full byte count.
    const bool written = ::write(fd, contents.constData(), contents.size()) == contents.size();
    // close() is evaluated first, so the descriptor is released even when the write fell short.
    return ::close(fd) == 0 && written;
}

// Builds a mouse event at a point in the widget's own coordinates. The global position is mapped
// from it, button is the one that changed, and held is the set of buttons down after the event.
QMouseEvent mouse(QEvent::Type type, QWidget* on, const QPoint& at, Qt::MouseButton button,
                  Qt::MouseButtons held)
{
    return QMouseEvent(type, QPointF(at), QPointF(on->mapToGlobal(at)), button, held, Qt::NoModifier);
}
} // namespace

// Runs each test function against a real main window. It is built fresh by init/prepare and torn
// down by cleanup.
class TestSlotDrop : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Called by QtTest before every test function and every data row, so no row sees another's
    // files or window.
    void init();
    // Removes the raw-byte files first, then drops the form pointer and ends the fixture that owns
    // the window.
    void cleanup();
    void dropRunsTheSlot_data();
    void dropRunsTheSlot();
    void rowIsMarkedWhileDragged();
    void textDropStaysText();
    void undoOfADrop();
    void dropThatCannotFitAsks();
    void listDragCarriesTheSelection();
    void listPressAndMove_data();
    void listPressAndMove();

private:
    // src/ with a.txt, b2.txt, b10.txt; x/ and y/ with a.txt and b.txt; the slot aimed at dst/, fixed
    // part "p", number 1; every file holding its own relative name. The window shown.
    void prepare();
    // Maps a test-row part name to a widget of row Slot. It stores the point to drop at, in that
    // widget's coordinates, through at.
    QWidget* part(const QString& name, QPoint* at);
    QString path(const QString& relative) { return m_window.dir().filePath(relative); }
    // Each file of folder as "name=contents", in the order dir.files() gives. Since prepare writes
    // each file's relative path into it, a copy shows its source, e.g. "p0001.txt=src/a.txt".
    QStringList listed(const QString& folder);

    // Files under names of raw bytes, made by the test: the temporary folder cannot remove them itself.
    QByteArray rawFile(const QString& folder);
    // Every raw name rawFile created, unlinked in cleanup.
    QList<QByteArray> m_rawFiles;

    WindowFixture m_window;
    // Null until prepare runs; points at the form the fixture made.
    Form1* m_form = nullptr;
};

void TestSlotDrop::init()
{
    m_window.begin();
}

void TestSlotDrop::cleanup()
{
    // std::as_const keeps the range-for from detaching the list.
    for (const QByteArray& name : std::as_const(m_rawFiles))
        ::unlink(name.constData());
    m_rawFiles.clear();
    m_form = nullptr;
    m_window.end();
}

void TestSlotDrop::prepare()
{
    TestDir& dir = m_window.dir();
    // Each file holds its own relative path as contents. After a copy or move, listed() shows
    // which source ended up under which number.
    for (const char* name :
         {"src/a.txt", "src/b2.txt", "src/b10.txt", "x/a.txt", "x/c.txt", "y/a.txt", "y/b.txt"})
        dir.createFile(QLatin1String(name), name);
    dir.mkdir(QStringLiteral("dst"));
    dir.mkdir(QStringLiteral("src/sub"));
    // The form is made with the program folder it is given.
    m_form = &m_window.make(dir.mkdir(QStringLiteral("program")));
    QVERIFY(m_window.show());
    // The destination ends in a slash, as the slot tests set it everywhere.
    m_form->CopyPath[Slot]->setText(path(QStringLiteral("dst")) + QLatin1Char('/'));
    m_form->File_Name[Slot]->setText(QStringLiteral("p"));
    m_form->File_No[Slot]->setText(QStringLiteral("1"));
    // The action button is enabled; the tests treat a disabled button as a slot that refuses drops
    // and keys.
    m_form->StartRen[Slot]->setEnabled(true);
}

QByteArray TestSlotDrop::rawFile(const QString& folder)
{
    // "café.txt" with its é in Latin-1.
    const QByteArray name = NativeName::encode(path(folder)) + "/caf\xe9.txt";
    // An empty result means the file could not be made, e.g. the name already existed; callers
    // verify it is non-empty.
    if (!createRaw(name, "raw"))
        return {};
    // Recorded only once created, so cleanup unlinks nothing the test did not make.
    m_rawFiles << name;
    return name;
}

QWidget* TestSlotDrop::part(const QString& name, QPoint* at)
{
    QWidget* widget = nullptr;
    if (name == QLatin1String("path button"))
        widget = m_form->CmdGetPath[Slot];
    else if (name == QLatin1String("destination"))
        widget = m_form->CopyPath[Slot];
    else if (name == QLatin1String("action button"))
        widget = m_form->StartRen[Slot];
    else if (name == QLatin1String("fixed part"))
        widget = m_form->File_Name[Slot];
    else if (name == QLatin1String("number"))
        widget = m_form->File_No[Slot];
    // Any name not matched above, e.g. "gap", falls through to the central widget below.
    if (widget) {
        *at = widget->rect().center();
        return widget;
    }
    // Between the destination and the action button: the window behind them.
    QWidget* client = m_form->centralWidget();
    // geometry() is relative to each widget's parent, so the point below is meant in the central
    // widget's coordinates. The "gap" row checks that no child lies there.
    const QRect left = m_form->CopyPath[Slot]->geometry();
    const QRect right = m_form->StartRen[Slot]->geometry();
    *at = QPoint((left.right() + right.left()) / 2, right.center().y());
    return client;
}

QStringList TestSlotDrop::listed(const QString& folder)
{
    TestDir& dir = m_window.dir();
    QStringList out;
    for (const QString& name : dir.files(folder))
        out << name + QLatin1Char('=') + QString::fromUtf8(dir.read(folder + QLatin1Char('/') + name));
    return out;
}

void TestSlotDrop::dropRunsTheSlot_data()
{
    // Where the drop lands, as a name part() knows.
    QTest::addColumn<QString>("part");
    QTest::addColumn<QStringList>("dropped"); // relative names in the order dragged; "sftp:" a remote URL
    // Whether DelCheck is ticked, which turns the copy into a move.
    QTest::addColumn<bool>("move");
    QTest::addColumn<QString>("slotState"); // usable, disabled, empty destination
    // Whether enter, move and drop are all accepted.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("dstAfter"); // name=content
    // The slot's number afterwards: one past the last number used, or unchanged when nothing ran.
    QTest::addColumn<QString>("fileNo");
    QTest::addColumn<QStringList>("report"); // texts of the one message; empty: no message

    const QStringList none;
    // Dragged as b10, a, b2; numbered a, b2, b10. Within a folder the order is the list's, with b2
    // before b10, not the drag order. Three files leave the number at 4.
    QTest::newRow("one folder, in list order, on the path button")
        << "path button" << QStringList{"src/b10.txt", "src/a.txt", "src/b2.txt"} << false << "usable" << true
        << QStringList{"p0001.txt=src/a.txt", "p0002.txt=src/b2.txt", "p0003.txt=src/b10.txt"} << "4" << none;
    // Folders go in the order of their first appearance (y before x), and each folder's files in
    // list order within it.
    QTest::newRow("two folders, by first appearance, on the destination")
        << "destination" << QStringList{"y/b.txt", "x/c.txt", "y/a.txt", "x/a.txt"} << false << "usable"
        << true
        << QStringList{"p0001.txt=y/a.txt", "p0002.txt=y/b.txt", "p0003.txt=x/a.txt", "p0004.txt=x/c.txt"}
        << "5" << none;
    QTest::newRow("two folders moved, on the action button")
        << "action button" << QStringList{"x/c.txt", "src/a.txt"} << true << "usable" << true
        << QStringList{"p0001.txt=x/c.txt", "p0002.txt=src/a.txt"} << "3" << none;
    // Only the two regular files are copied. The FIFO counts as one failed file and the folder and
    // the link as two skipped folders, all in one message.
    QTest::newRow("a folder, a FIFO and a link to a folder, on the fixed part")
        << "fixed part" << QStringList{"odd/sub", "src/a.txt", "odd/fifo", "odd/sublink", "src/b2.txt"}
        << false << "usable" << true << QStringList{"p0001.txt=src/a.txt", "p0002.txt=src/b2.txt"} << "3"
        << QStringList{"1 個のファイルをコピーできませんでした", "fifo: 通常のファイルではありません",
                       "2 個のフォルダはコピーしていません。処理するのはファイルだけです。\n\nsub\nsublink"};
    // A duplicate name is copied once, so the number only reaches 2.
    QTest::newRow("a name given twice, on the number")
        << "number" << QStringList{"src/a.txt", "src/a.txt"} << false << "usable" << true
        << QStringList{"p0001.txt=src/a.txt"} << "2" << none;
    QTest::newRow("between the parts") << "gap" << QStringList{"src/a.txt"} << false << "usable" << true
                                       << QStringList{"p0001.txt=src/a.txt"} << "2" << none;
    // createRaw wrote "raw" into the file, so its copy reads back as "p0001.txt=raw".
    QTest::newRow("a name that is not UTF-8") << "fixed part" << QStringList{"raw"} << false << "usable"
                                              << true << QStringList{"p0001.txt=raw"} << "2" << none;
    // One remote URL refuses the whole drop, so even src/a.txt is not copied and the number stays
    // 1.
    QTest::newRow("a remote URL refuses the drop")
        << "fixed part" << QStringList{"src/a.txt", "sftp:"} << false << "usable" << false << QStringList{}
        << "1" << none;
    QTest::newRow("a disabled slot refuses the drop") << "number" << QStringList{"src/a.txt"} << false
                                                      << "disabled" << false << QStringList{} << "1" << none;
    QTest::newRow("a slot without destination refuses the drop")
        << "action button" << QStringList{"src/a.txt"} << false << "empty destination" << false
        << QStringList{} << "1" << none;
}

void TestSlotDrop::dropRunsTheSlot()
{
    QFETCH(QString, part);
    QFETCH(QStringList, dropped);
    QFETCH(bool, move);
    QFETCH(QString, slotState);
    QFETCH(bool, accepted);
    QFETCH(QStringList, dstAfter);
    QFETCH(QString, fileNo);
    QFETCH(QStringList, report);
    prepare();
    TestDir& dir = m_window.dir();
    // Entries no file list would show, in a folder of their own: reading a FIFO would block.
    dir.mkdir(QStringLiteral("odd/sub"));
    QVERIFY(::mkfifo(NativeName::encode(path(QStringLiteral("odd/fifo"))).constData(), 0644) == 0);
    // The link target "sub" is relative, so it resolves to odd/sub.
    QVERIFY(::symlink("sub", NativeName::encode(path(QStringLiteral("odd/sublink"))).constData()) == 0);
    dir.mkdir(QStringLiteral("raw"));
    const QByteArray rawName = rawFile(QStringLiteral("raw"));
    QVERIFY(!rawName.isEmpty());

    QList<QUrl> urls;
    // Each row name becomes a URL: "sftp:" a remote one, "raw" the raw-byte file decoded through
    // NativeName, anything else a file under the test folder.
    for (const QString& name : dropped) {
        if (name == QLatin1String("sftp:"))
            urls << QUrl(QStringLiteral("sftp://example.org/home/a.txt"));
        else if (name == QLatin1String("raw"))
            urls << FileUrls::fromName(NativeName::decode(rawName));
        else
            urls << FileUrls::fromName(path(name));
    }
    if (slotState == QLatin1String("disabled"))
        m_form->StartRen[Slot]->setEnabled(false);
    if (slotState == QLatin1String("empty destination"))
        m_form->CopyPath[Slot]->clear();
    m_form->DelCheck->setChecked(move);
    // Covers every folder a drop could touch, so a refused drop can be shown to change nothing at
    // all.
    const auto snapshot = [&] {
        return listed(QStringLiteral("src")) + listed(QStringLiteral("x")) + listed(QStringLiteral("y")) +
               listed(QStringLiteral("dst"));
    };
    const QStringList before = snapshot();
    // Ok is queued only when a message is expected, so the single box is answered instead of
    // waiting.
    if (!report.isEmpty())
        m_window.host().queueAnswers({MsgBox::Ok});

    QPoint at;
    QWidget* target = this->part(part, &at);
    // For the gap row, confirms no child widget sits at the point, so the drop really reaches the
    // window behind the row.
    if (part == QLatin1String("gap"))
        QCOMPARE(target->childAt(at), nullptr);
    const std::unique_ptr<QMimeData> mime(urlMime(urls));
    const DropAnswer answer = dropOn(target, at, mime.get());
    // Checked even for refused drops, so a refusal cannot leave a batch running.
    QVERIFY(commandEnded(*m_form));

    // A refusing slot says no from the enter onward, not only at the drop.
    QCOMPARE(answer.entered, accepted);
    QCOMPARE(answer.moved, accepted);
    QCOMPARE(answer.dropped, accepted);
    // The other side is never told to move: it would delete the files.
    if (accepted)
        QCOMPARE(answer.action, Qt::CopyAction);
    QCOMPARE(listed(QStringLiteral("dst")), dstAfter);
    QCOMPARE(m_form->File_No[Slot]->text(), fileNo);
    // The window is enabled again once the batch has ended.
    QVERIFY(m_form->isEnabled());
    if (accepted) {
        QCOMPARE(m_form->Label1->text(), QStringLiteral("変換終了"));
    } else {
        // A refused drop leaves the label as it was and every watched folder exactly as before.
        QCOMPARE(m_form->Label1->text(), QStringLiteral("Mavelorβ"));
        QCOMPARE(snapshot(), before);
    }
    // Moved files are gone from their folders; copied and left-out ones stay.
    for (const QString& name : dropped) {
        // Only src/ and x/ names are checked, the folders the moving row drags from. Each must
        // survive a copy and be gone after a move.
        if (name.startsWith(QLatin1String("src/")) || name.startsWith(QLatin1String("x/")))
            QCOMPARE(QFileInfo::exists(path(name)), !move);
    }
    // The folder, the link and the FIFO are left as they were; a FIFO size of 0 shows nothing was
    // written into it.
    QVERIFY(QFileInfo(path(QStringLiteral("odd/sub"))).isDir());
    QVERIFY(QFileInfo(path(QStringLiteral("odd/sublink"))).isSymLink());
    QCOMPARE(QFileInfo(path(QStringLiteral("odd/fifo"))).size(), 0);

    if (report.isEmpty()) {
        // On failure, the first message's text is printed.
        QVERIFY2(m_window.host().shown().isEmpty(), qPrintable(m_window.host().shown().value(0).text));
    } else {
        // Exactly one message, and each expected piece must appear in it.
        QCOMPARE(m_window.host().shown().size(), 1);
        for (const QString& text : report)
            QVERIFY2(m_window.host().shown().at(0).text.contains(text),
                     qPrintable(m_window.host().shown().at(0).text));
    }
}

void TestSlotDrop::rowIsMarkedWhileDragged()
{
    prepare();
    // The mark is a child of the form found by object name, hidden until a drag enters.
    auto* mark = m_form->findChild<QWidget*>(QStringLiteral("SlotDropMark"));
    QVERIFY(mark);
    QVERIFY(!mark->isVisible());
    const std::unique_ptr<QMimeData> mime(urlMime({FileUrls::fromName(path(QStringLiteral("src/a.txt")))}));
    // Offers only CopyAction and ignores the event first, so the return value is the target's own
    // answer.
    auto enter = [&](QWidget* on) {
        QDragEnterEvent event(on->rect().center(), Qt::CopyAction, mime.get(), Qt::LeftButton,
                              Qt::NoModifier);
        event.ignore();
        QApplication::sendEvent(on, &event);
        return event.isAccepted();
    };
    auto leave = [&](QWidget* from) {
        QDragLeaveEvent event;
        QApplication::sendEvent(from, &event);
    };

    // Entering the number box of row Slot shows the mark.
    QVERIFY(enter(m_form->File_No[Slot]));
    QVERIFY(mark->isVisible());
    // Around the whole row, and no other.
    for (QWidget* rowPart : std::initializer_list<QWidget*>{m_form->CmdGetPath[Slot], m_form->CopyPath[Slot],
                                                            m_form->StartRen[Slot], m_form->File_Name[Slot],
                                                            m_form->File_No[Slot]})
        QVERIFY2(mark->geometry().contains(rowPart->geometry()), qPrintable(rowPart->objectName()));
    // The mark must not reach into the rows above or below.
    QVERIFY(!mark->geometry().intersects(m_form->File_No[Slot - 1]->geometry()));
    QVERIFY(!mark->geometry().intersects(m_form->File_No[Slot + 1]->geometry()));
    // Drawn under the parts, which stay readable.
    QWidget* client = m_form->centralWidget();
    // The row's box is still what the central widget finds at its centre, so the mark lies beneath
    // the row's widgets.
    QCOMPARE(client->childAt(m_form->File_No[Slot]->geometry().center()), m_form->File_No[Slot]);

    // On to the next row's button: the mark follows.
    leave(m_form->File_No[Slot]);
    QVERIFY(!mark->isVisible());
    // Row Slot + 1 is made usable here, since prepare sets up only row Slot.
    m_form->StartRen[Slot + 1]->setEnabled(true);
    m_form->CopyPath[Slot + 1]->setText(path(QStringLiteral("dst")) + QLatin1Char('/'));
    QVERIFY(enter(m_form->StartRen[Slot + 1]));
    QVERIFY(mark->isVisible());
    QVERIFY(mark->geometry().contains(m_form->StartRen[Slot + 1]->geometry()));
    leave(m_form->StartRen[Slot + 1]);
    QVERIFY(!mark->isVisible());

    // A slot that refuses shows no mark.
    m_form->StartRen[Slot]->setEnabled(false);
    // A disabled slot refuses the enter, and no mark appears for it.
    QVERIFY(!enter(m_form->CopyPath[Slot]));
    QVERIFY(!mark->isVisible());

    // Dropped: the mark goes.
    m_form->StartRen[Slot]->setEnabled(true);
    QPoint at;
    QWidget* target = part(QStringLiteral("gap"), &at);
    QTimer::singleShot(0, this, [] {}); // keeps the loop turning
    const DropAnswer answer = dropOn(target, at, mime.get());
    QVERIFY(commandEnded(*m_form));
    QVERIFY(answer.dropped);
    QVERIFY(!mark->isVisible());
    // The drop on the gap still ran the slot, with the mark gone by then.
    QCOMPARE(listed(QStringLiteral("dst")), QStringList{"p0001.txt=src/a.txt"});
}

void TestSlotDrop::textDropStaysText()
{
    prepare();
    // Text only, no URLs: the line edit's own drop handling applies.
    auto mime = std::make_unique<QMimeData>();
    mime->setText(QStringLiteral("abc"));
    QLineEdit* box = m_form->File_Name[Slot];
    box->clear();
    // Only CopyAction is offered, as a text drag from another program would.
    const DropAnswer answer = dropOn(box, box->rect().center(), mime.get(), Qt::CopyAction);
    QVERIFY(answer.dropped);
    QCOMPARE(box->text(), QStringLiteral("abc"));
    // No file copied and no batch started.
    QCOMPARE(m_window.dir().files(QStringLiteral("dst")), QStringList{});
    QCOMPARE(m_form->Label1->text(), QStringLiteral("Mavelorβ"));
}

void TestSlotDrop::undoOfADrop()
{
    prepare();
    // Move mode, so undo has files to put back in their source folders.
    m_form->DelCheck->setChecked(true);
    const std::unique_ptr<QMimeData> mime(
        urlMime(FileUrls::fromNames({path(QStringLiteral("y/b.txt")), path(QStringLiteral("x/a.txt"))})));
    QVERIFY(dropOn(m_form->StartRen[Slot], m_form->StartRen[Slot]->rect().center(), mime.get()).dropped);
    QVERIFY(commandEnded(*m_form));
    // y/b.txt comes first because y was the first folder dragged.
    QCOMPARE(listed(QStringLiteral("dst")), (QStringList{"p0001.txt=y/b.txt", "p0002.txt=x/a.txt"}));
    QCOMPARE(m_form->File_No[Slot]->text(), QStringLiteral("3"));
    QVERIFY(m_form->mUndo->isEnabled());

    // Yes answers the first message the undo shows, whose text is checked below.
    m_window.host().queueAnswers({MsgBox::Yes});
    m_form->mUndo->trigger();
    QVERIFY(commandEnded(*m_form));
    // Each file back in its own folder, the number back where it was.
    QCOMPARE(listed(QStringLiteral("dst")), QStringList{});
    QCOMPARE(listed(QStringLiteral("x")), (QStringList{"a.txt=x/a.txt", "c.txt=x/c.txt"}));
    QCOMPARE(listed(QStringLiteral("y")), (QStringList{"a.txt=y/a.txt", "b.txt=y/b.txt"}));
    // The undo also restores the slot's number to its value before the drop.
    QCOMPARE(m_form->File_No[Slot]->text(), QStringLiteral("1"));
    QVERIFY(m_window.host().shown().at(0).text.contains(QStringLiteral("2 個")));
}

void TestSlotDrop::dropThatCannotFitAsks()
{
    // Two files of 384 KiB onto a medium with about 600 KiB left, as a click would: いいえ writes nothing.
    prepare();
    TestDir& dir = m_window.dir();
    // A size-limited medium mounted under the test folder; the test is skipped where the mount
    // cannot be made.
    const Tmpfs tmpfs(dir.mkdir(QStringLiteral("medium")), 600);
    if (!tmpfs.ok())
        QSKIP(qPrintable(tmpfs.error()));
    // 384 * 1024 = 393216 bytes each, 786432 together, more than the medium's roughly 614400 bytes
    // free.
    dir.createFile(QStringLiteral("x/big1.bin"), QByteArray(384 * 1024, 'a'));
    dir.createFile(QStringLiteral("y/big2.bin"), QByteArray(384 * 1024, 'b'));
    m_form->CopyPath[Slot]->setText(path(QStringLiteral("medium")) + QLatin1Char('/'));
    // No is queued for the question about space, which must be the only message.
    m_window.host().queueAnswers({MsgBox::No});
    const std::unique_ptr<QMimeData> mime(urlMime(
        FileUrls::fromNames({path(QStringLiteral("x/big1.bin")), path(QStringLiteral("y/big2.bin"))})));
    QVERIFY(dropOn(m_form->File_No[Slot], m_form->File_No[Slot]->rect().center(), mime.get()).dropped);
    QVERIFY(commandEnded(*m_form));

    QCOMPARE(m_window.host().shown().size(), 1);
    // The one message is a Yes/No question. Answered No, it leaves the medium empty, the number at
    // 1 and the label unchanged.
    QCOMPARE(m_window.host().shown().at(0).buttons, int(MsgBox::YesNo));
    QCOMPARE(dir.files(QStringLiteral("medium")), QStringList{});
    QCOMPARE(m_form->File_No[Slot]->text(), QStringLiteral("1"));
    QCOMPARE(m_form->Label1->text(), QStringLiteral("Mavelorβ"));
}

void TestSlotDrop::listDragCarriesTheSelection()
{
    prepare();
    // A raw-byte name in src/, so the list shows a name that is not UTF-8.
    const QByteArray rawName = rawFile(QStringLiteral("src"));
    QVERIFY(!rawName.isEmpty());
    QVERIFY(m_form->setDirPath(path(QStringLiteral("src"))));
    // With nothing selected, the list offers no MIME data at all.
    QVERIFY(!m_form->File1->selectionMimeData());
    // Selected in an order unlike the list's, to show the URLs follow the list.
    selectNames(*m_form, {"b10.txt", "a.txt", NativeName::decode("caf\xe9.txt")});

    const std::unique_ptr<QMimeData> mime(m_form->File1->selectionMimeData());
    QVERIFY(mime);
    QVERIFY(mime->hasFormat(QStringLiteral("text/uri-list")));
    // In list order, the bytes of each name kept.
    const QList<QUrl> urls = mime->urls();
    QCOMPARE(urls.size(), 3);
    QCOMPARE(urls.at(0).toLocalFile(), path(QStringLiteral("src/a.txt")));
    QCOMPARE(urls.at(1).toLocalFile(), path(QStringLiteral("src/b10.txt")));
    // The raw byte stays a byte in the URL, percent-encoded as %E9, rather than being converted to
    // UTF-8.
    QVERIFY2(urls.at(2).toEncoded().endsWith("/caf%E9.txt"), urls.at(2).toEncoded().constData());
    // Converting back yields the same native names, the raw one included.
    QCOMPARE(FileUrls::toNames(urls),
             (QStringList{path(QStringLiteral("src/a.txt")), path(QStringLiteral("src/b10.txt")),
                          NativeName::decode(rawName)}));

    // Dropped on the slot, they are copied as listed.
    QVERIFY(dropOn(m_form->File_Name[Slot], QPoint(5, 5), mime.get(), Qt::CopyAction).dropped);
    QVERIFY(commandEnded(*m_form));
    QCOMPARE(listed(QStringLiteral("dst")),
             (QStringList{"p0001.txt=src/a.txt", "p0002.txt=src/b10.txt", "p0003.txt=raw"}));
}

void TestSlotDrop::listPressAndMove_data()
{
    // Whether a.txt is selected before the press.
    QTest::addColumn<bool>("selectedFirst"); // the entry pressed was selected before the press
    QTest::addColumn<bool>("drags");
    // The rows selected once the mouse is released or the drag ends.
    QTest::addColumn<QList<int>>("selectedAfter");
    QTest::newRow("press on an unselected entry selects by dragging")
        << false << false << QList<int>{0, 1, 2};
    QTest::newRow("press on a selected entry drags it") << true << true << QList<int>{0};
}

void TestSlotDrop::listPressAndMove()
{
    QFETCH(bool, selectedFirst);
    QFETCH(bool, drags);
    QFETCH(QList<int>, selectedAfter);
    prepare();
    QVERIFY(m_form->setDirPath(path(QStringLiteral("src"))));
    FileList* list = m_form->File1;
    // src/ holds three files; src/sub is not counted.
    QCOMPARE(list->count(), 3);
    if (selectedFirst)
        selectNames(*m_form, {"a.txt"});
    // Mouse events go to the viewport, where the list view handles them.
    QWidget* view = list->viewport();
    const QPoint from = list->visualRect(list->model()->index(0, 0)).center();
    const QPoint to = list->visualRect(list->model()->index(2, 0)).center();
    // Row 0 to row 2 must span more than the drag threshold, or no move could start a drag.
    QVERIFY(to.y() - from.y() > QApplication::startDragDistance());

    // A drag, once begun, is looked at and called off from inside its own loop.
    QList<QUrl> dragged;
    bool dragSeen = false;
    // A started drag runs its own event loop. This zero-interval timer fires inside it, records
    // the URLs once and cancels the drag so the test does not hang waiting for a drop.
    QTimer watch;
    watch.setInterval(0);
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto* drag = list->findChild<QDrag*>(); drag && !dragSeen) {
            dragSeen = true;
            dragged = drag->mimeData()->urls();
            QDrag::cancel();
        }
    });
    watch.start();
    QMouseEvent press = mouse(QEvent::MouseButtonPress, view, from, Qt::LeftButton, Qt::LeftButton);
    QApplication::sendEvent(view, &press);
    // Four equal steps toward row 2, e.g. step 2 lands halfway; the loop stops once a drag has
    // been seen.
    for (int step = 1; step <= 4 && !dragSeen; ++step) {
        QMouseEvent move =
            mouse(QEvent::MouseMove, view, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton);
        QApplication::sendEvent(view, &move);
        // Where the platform's drag returns at once (offscreen), it is still there until the loop turns.
        if (auto* drag = list->findChild<QDrag*>(); drag && !dragSeen) {
            dragSeen = true;
            dragged = drag->mimeData()->urls();
        }
    }
    // A drag takes the release itself.
    if (!dragSeen) {
        // Sent only when no drag started, since a drag consumes the release itself.
        QMouseEvent release = mouse(QEvent::MouseButtonRelease, view, to, Qt::LeftButton, Qt::NoButton);
        QApplication::sendEvent(view, &release);
    }
    // Lets the timer and any pending events run before it is stopped.
    QTest::qWait(20);
    watch.stop();

    QCOMPARE(dragSeen, drags);
    if (drags)
        QCOMPARE(dragged, QList<QUrl>{FileUrls::fromName(path(QStringLiteral("src/a.txt")))});
    // Without a drag, moving across rows 0 to 2 selects all three; after a drag only row 0 stays
    // selected.
    QCOMPARE(list->selectedRows(), selectedAfter);
}

QTEST_MAIN(TestSlotDrop)
#include "tst_slotdrop.moc"
