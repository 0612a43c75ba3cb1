#include "widgets/devicecombobox.h"

#include "utils/device_types.h"

#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace {

const QString kSeparator = QStringLiteral(" - ");

// Between the icon and the text as a style sheet without a spacing of its
// own draws the current item's label, and room for the last glyph's
// overhang beyond its advance.
constexpr int kIconGap = 6;
constexpr int kTextMargin = 2;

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

QSize DeviceComboBox::sizeHint() const { return QComboBox::sizeHint().expandedTo(QSize(widthShowingEveryItem(), 0)); }

QSize DeviceComboBox::minimumSizeHint() const { return sizeHint(); }

int DeviceComboBox::widthShowingEveryItem() const {
    int content = 0;
    for (int index = 0; index < count(); ++index) {
        int width = fontMetrics().horizontalAdvance(itemText(index)) + kTextMargin;
        if (!itemIcon(index).isNull()) {
            width += iconSize().width() + kIconGap;
        }
        content = std::max(content, width);
    }
    // The base class adds the style's own frame and arrow, but a style sheet
    // may put its padding and its drop-down over the text: what is not the
    // edit field is measured at the size the base class would take.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(0, 0), QComboBox::sizeHint());
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return content + option.rect.width() - field.width();
}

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
