#include "widgets/devicecombobox.h"

#include "utils/device_types.h"

#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

const QString kSeparator = QStringLiteral(" - ");

}  // namespace

DeviceComboBox::DeviceComboBox(QWidget* parent) : QComboBox(parent) {
    qRegisterMetaType<NerivoDevice>("NerivoDevice");
    setInsertPolicy(QComboBox::NoInsert);
}

void DeviceComboBox::addDevice(NerivoDevice device) {
    const QString iconPath = deviceTypeIconPath(device.type);
    addItem(iconPath.isEmpty() ? QIcon() : QIcon(iconPath), formatDeviceText(device), QVariant::fromValue(device));
}

QString DeviceComboBox::formatDeviceText(const NerivoDevice& device) { return device.alias + kSeparator + device.mac; }

NerivoDevice DeviceComboBox::deviceAt(int index) const { return itemData(index, Qt::UserRole).value<NerivoDevice>(); }

void DeviceComboBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        startAliasEdit();
        return;
    }
    if (!editing) {
        QComboBox::mousePressEvent(event);
    }
}

// Only the press acts: the base class would otherwise pop the list up or
// down again on release.
void DeviceComboBox::mouseReleaseEvent(QMouseEvent* event) { Q_UNUSED(event); }

void DeviceComboBox::startAliasEdit() {
    const NerivoDevice device = deviceAt(currentIndex());
    editing = true;
    setEditable(true);
    QLineEdit* editor = lineEdit();
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    setContextMenuPolicy(Qt::NoContextMenu);
    editor->setText(device.alias);
    // A second right press during the edit must not end it twice.
    connect(editor, &QLineEdit::editingFinished, this, &DeviceComboBox::edited, Qt::UniqueConnection);
}

void DeviceComboBox::edited() {
    if (!editing) {
        return;
    }
    NerivoDevice device = deviceAt(currentIndex());
    const QString text = lineEdit()->text();
    const int separator = text.indexOf(kSeparator);
    device.alias = separator < 0 ? text : text.left(separator);
    setItemData(currentIndex(), QVariant::fromValue(device), Qt::UserRole);
    setItemText(currentIndex(), formatDeviceText(device));
    setEditable(false);
    editing = false;
    emit FriendlyNameChanged(device);
}
