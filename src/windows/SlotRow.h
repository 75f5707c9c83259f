#pragma once

#include <QObject>
#include <QRect>
#include <QSet>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class QWidget;

// What a row asks of its window.
struct SlotRowWindow
{
    QWidget* client = nullptr;
    // The one mark all rows share under the row a drag of files would run on.
    QWidget* dropMark = nullptr;
    // A batch or a load runs: no drop and no preview meanwhile.
    std::function<bool()> busy;
    // The caption of the menu item that opens the slot's preview.
    std::function<QString()> previewItem;
    // Keys of the window's menus that the text boxes are not to claim for editing.
    std::function<bool(const QKeyEvent*)> windowKey;
};

// One slot row: its five controls, their context menu, the drop of files on them, and the captions
// with the accessible names that follow them. What the slot's commands do is the window's.
class SlotRow : public QObject
{
    Q_OBJECT
public:
    SlotRow(const SlotRowWindow& window, int index);

    QPushButton* const CmdGetPath;
    QLineEdit* const CopyPath;
    QPushButton* const StartRen;
    QLineEdit* const File_Name;
    QLineEdit* const File_No;
    // The row's controls from left to right.
    std::array<QWidget*, 5> controls() const;

    int index() const { return m_index; }
    // The band of a row on the window, around its five parts: the gaps between them take drops too.
    static QRect band(int index);

    void setUsable(bool usable);
    void setPathMode(bool clearMode);
    // The files a drop on this row would run on are taken.
    bool takesDrop() const;
    // A drag over the row's parts or the gaps between them; true when the event was answered here.
    bool dragEvent(QEvent* event);
    // A drag over the window where no row is: files are refused there.
    static bool dragOutsideRows(QEvent* event, QWidget* dropMark);

    // See SlotAccess::namesWhenNumbered; typing into the row forgets it.
    std::optional<QSet<QString>> namesWhenNumbered;

Q_SIGNALS:
    void pathClicked();
    void startClicked();
    void previewRequested();
    // Files dropped on the row, after the drop has ended.
    void filesDropped(const QStringList& fullNames);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The one place a slot button's caption is set. Sixteen buttons share each caption: a screen reader
    // hears the slot's number after it, as it does after the text boxes' names.
    void setCaption(QPushButton* button, const QString& caption);
    void showMenu(QWidget* control, const QPoint& pos);

    SlotRowWindow m_window;
    int m_index;
};
