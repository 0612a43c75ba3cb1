// The real message box of the prompts: what it shows beside its text and in
// its title bar, with and without pictures of its own.

#include "manager_rig.h"
#include "ui/prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct ShownBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QImage picture;
    QImage windowIcon;
};

QImage imageOf(const QIcon& icon) { return icon.isNull() ? QImage() : icon.pixmap(32, 32).toImage(); }

// Asks the real prompts and answers No once the box is up.
ShownBox showAndDecline(const BoxPictures& pictures) {
    ShownBox shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no box is up";
            return;
        }
        shown = {box->icon(), box->iconPixmap().toImage(), imageOf(box->windowIcon())};
        box->button(QMessageBox::No)->click();
    });
    DialogPrompts prompts;
    EXPECT_EQ(prompts.message(nullptr, QMessageBox::Warning, QStringLiteral("Firmware Update"),
                              QStringLiteral("Update now?"), QMessageBox::Yes | QMessageBox::No, pictures),
              QMessageBox::No);
    return shown;
}

TEST(MessageBoxPictures, OwnPicturesReplaceTheStandardOnes) {
    const QString eye = QStringLiteral(":/ambrel_icons/blue_eye.png");
    const QString flash = QStringLiteral(":/images/flash.png");
    ASSERT_FALSE(QPixmap(flash).isNull());
    ASSERT_FALSE(QPixmap(eye).isNull());

    const ShownBox own = showAndDecline({eye, flash});
    EXPECT_EQ(own.icon, QMessageBox::NoIcon);
    EXPECT_EQ(own.picture, QPixmap(flash).toImage());
    EXPECT_EQ(own.windowIcon, imageOf(QIcon(eye)));

    // Without pictures the icon kind's standard picture shows.
    const ShownBox standard = showAndDecline({});
    EXPECT_EQ(standard.icon, QMessageBox::Warning);
    EXPECT_FALSE(standard.picture.isNull());
    EXPECT_NE(standard.picture, QPixmap(flash).toImage());
    EXPECT_NE(standard.windowIcon, imageOf(QIcon(eye)));
}

}  // namespace
