#pragma once

// The tool bar's device selector: one item per device, its NerivoDevice
// record as item data, "alias - mac" as text. A right press turns it into an
// editor of the current device's alias; the end of the edit renames the item
// and announces the new alias.

#include "device/nerivodevice.h"

#include <QComboBox>

class QMouseEvent;

class DeviceComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit DeviceComboBox(QWidget* parent = nullptr);

    // Appends the device; no check for one already listed.
    void addDevice(NerivoDevice device);

    static QString formatDeviceText(const NerivoDevice& device);

    // The record of an item; a default record for the placeholder.
    NerivoDevice deviceAt(int index) const;

    bool isEditingAlias() const { return editing; }

    // Wide enough for the longest item's icon and text, whatever padding and
    // drop-down a style sheet gives it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void FriendlyNameChanged(NerivoDevice dev);

public slots:
    void edited();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startAliasEdit();
    int widthShowingEveryItem() const;

    bool editing = false;
};
