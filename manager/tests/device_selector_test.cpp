// The tool bar's device selector on its own: items, alias edits by right
// press, and which presses open the list.

#include "widgets/devicecombobox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sends real mouse and key events to a device selector and checks its items, its alias editing and
// its popup list. Records built here go in through addDevice and are read back from the item data
// or from the FriendlyNameChanged signal. A right press starts an edit of the current item's
// alias, and Return ends it, renames the item and announces the new record once. The device's
// handle and address stay the same throughout.
NerivoDevice makeDevice(int64_t handle, const QString& alias, NerivoAPIDeviceType type = 5) {
    NerivoDevice device;
    device.handle = handle;
    // The handle is written in decimal, padded to two digits, as the last part: handle 2 gives
    // 00:1b:c5:00:00:02.
    device.mac = QStringLiteral("00:1b:c5:00:00:%1").arg(handle, 2, 10, QLatin1Char('0'));
    device.type = type;
    device.alias = alias;
    return device;
}

class DeviceSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        selector.addDevice(makeDevice(1, "Lab"));
        selector.addDevice(makeDevice(2, "Edge"));
        // The second item is made current, so that a rename applied to the first one by mistake
        // would be noticed.
        selector.setCurrentIndex(1);
        selector.show();
    }

    // A right press, then the text typed over the edit field, then Return.
    void renameTo(const QString& text) {
        QTest::mousePress(&selector, Qt::RightButton);
        // A combo box has a line edit only while it is editable, so this is null unless the press
        // started an edit. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_NE(selector.lineEdit(), nullptr);
        selector.lineEdit()->setText(text);
        QTest::keyClick(selector.lineEdit(), Qt::Key_Return);
    }

    DeviceComboBox selector;
};

TEST_F(DeviceSelectorTest, ItemsCarryTheRecordTextAndIcon) {
    EXPECT_EQ(selector.itemText(0), "Lab - 00:1b:c5:00:00:01");
    NerivoDevice stored = selector.itemData(1, Qt::UserRole).value<NerivoDevice>();
    EXPECT_EQ(stored.handle, 2);
    EXPECT_EQ(stored.alias, "Edge");
    EXPECT_FALSE(selector.itemIcon(0).isNull());
    EXPECT_EQ(selector.insertPolicy(), QComboBox::NoInsert);
    // A record read from a placeholder's empty data is a default one.
    selector.addItem("No device connected");
    EXPECT_EQ(selector.deviceAt(2).handle, -1);
    EXPECT_TRUE(selector.deviceAt(2).mac.isEmpty());
}

TEST_F(DeviceSelectorTest, RightPressEditsOnlyTheAlias) {
    QTest::mousePress(&selector, Qt::RightButton);
    EXPECT_TRUE(selector.isEditingAlias());
    ASSERT_NE(selector.lineEdit(), nullptr);
    // The field holds the alias alone, without the " - " and address that the item's text has.
    EXPECT_EQ(selector.lineEdit()->text(), "Edge");
    EXPECT_EQ(selector.lineEdit()->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_EQ(selector.contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(selector.view()->isVisible());
}

// The alias is what stands before the first " - ", spaces included: "A - B - C" gives "A", while
// "left-right" is kept whole. An unchanged name is announced too.
TEST_F(DeviceSelectorTest, EndOfEditRenamesAndAnnouncesOnce) {
    struct EditCase {
        const char* typed;
        const char* alias;
    };
    const EditCase cases[] = {
        {"Edge", "Edge"},
        {"Core - 00:1b:c5:00:00:02", "Core"},
        {"A - B - C", "A"},
        {" - rest", ""},
        {"left-right", "left-right"},
        {"Zürich ☃", "Zürich ☃"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.typed);
        // Created anew for each case, so that its count starts at zero; the selector itself keeps
        // the alias from the case before.
        QSignalSpy announced(&selector, &DeviceComboBox::FriendlyNameChanged);
        renameTo(QString::fromUtf8(c.typed));
        ASSERT_EQ(announced.count(), 1);
        NerivoDevice device = announced.at(0).at(0).value<NerivoDevice>();
        EXPECT_EQ(device.alias, QString::fromUtf8(c.alias));
        EXPECT_EQ(device.handle, 2);
        EXPECT_EQ(device.mac, "00:1b:c5:00:00:02");
        EXPECT_EQ(selector.itemText(1), QString::fromUtf8(c.alias) + " - 00:1b:c5:00:00:02");
        EXPECT_EQ(selector.deviceAt(1).alias, QString::fromUtf8(c.alias));
        EXPECT_FALSE(selector.isEditable());
        EXPECT_FALSE(selector.isEditingAlias());
        EXPECT_EQ(selector.currentIndex(), 1);
    }
}

TEST_F(DeviceSelectorTest, SecondRightPressStillEndsInOneRename) {
    QSignalSpy announced(&selector, &DeviceComboBox::FriendlyNameChanged);
    QTest::mousePress(&selector, Qt::RightButton);
    selector.lineEdit()->setText("typed over");
    QTest::mousePress(&selector, Qt::RightButton);
    // The second press starts over from the stored alias and drops what was typed.
    EXPECT_EQ(selector.lineEdit()->text(), "Edge");
    selector.lineEdit()->setText("Twice");
    QTest::keyClick(selector.lineEdit(), Qt::Key_Return);
    // Lets queued events run, so that a late second announcement would still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(selector.itemText(1), "Twice - 00:1b:c5:00:00:02");
}

TEST_F(DeviceSelectorTest, LeftPressOpensTheListOnlyWhenNotEditing) {
    QTest::mousePress(&selector, Qt::LeftButton);
    EXPECT_TRUE(selector.view()->isVisible());
    selector.hidePopup();
    QTest::mouseRelease(&selector, Qt::LeftButton);
    EXPECT_FALSE(selector.view()->isVisible());

    // Once an edit has started, neither a left nor a middle press may open the list or end the
    // edit.
    QTest::mousePress(&selector, Qt::RightButton);
    QTest::mousePress(&selector, Qt::LeftButton);
    QTest::mousePress(&selector, Qt::MiddleButton);
    EXPECT_FALSE(selector.view()->isVisible());
    EXPECT_TRUE(selector.isEditingAlias());
}

// An unknown type must not keep a device out of the list, and its number is stored as given.
TEST(DeviceSelector, DeviceWithoutIconPathIsListedWithoutIcon) {
    DeviceComboBox selector;
    selector.addDevice(makeDevice(3, "Odd", 99));
    EXPECT_EQ(selector.itemText(0), "Odd - 00:1b:c5:00:00:03");
    EXPECT_EQ(selector.deviceAt(0).type, 99);
}

}  // namespace
