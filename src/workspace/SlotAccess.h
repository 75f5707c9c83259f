#pragma once

#include <QSet>
#include <QString>

#include <optional>

constexpr int SlotCount = 16;

// The five controls of one slot row, reached by index 0 to 15. A slot has no record besides
// these controls: what they hold is the slot.
class SlotAccess
{
public:
    virtual ~SlotAccess() = default;

    virtual QString copyPath(int index) const = 0;
    virtual void setCopyPath(int index, const QString& text) = 0;
    virtual QString fileName(int index) const = 0;
    virtual void setFileName(int index, const QString& text) = 0;
    virtual QString fileNo(int index) const = 0;
    virtual void setFileNo(int index, const QString& text) = 0;

    // A usable slot's action button is enabled, a disabled one's not; the window words its caption.
    virtual void setStartRenUsable(int index, bool usable) = 0;

    // The names of the slot's series that its folder held at and after its number when the number was
    // set by a look at the folder (see BatchRequest::namesWhenNumbered); nothing once the user typed
    // into the slot, or where the window keeps no such record.
    virtual std::optional<QSet<QString>> namesWhenNumbered(int) const { return std::nullopt; }
    virtual void setNamesWhenNumbered(int, std::optional<QSet<QString>>) {}
};
