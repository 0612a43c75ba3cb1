// The configurable counters page: sixteen counter panels, their
// configurations per device in the settings store, the one-second samples.
// Counter 15 is the device's dropped-packet counter: always configured so,
// never shown as a panel, its raw count shown on the device status page.

#include "window/mainwindow.h"

#include "settings/counter_configs.h"
#include "settings/settings_store.h"
#include "ui_mainwindow.h"
#include "widgets/counterv2control.h"
#include "widgets/devicecombobox.h"

#include <optional>

namespace {

// A device's counter configurations; none for a MAC text that stores nothing.
std::optional<QString> countersGroup(const QString& mac) {
    // The empty result passes through to loadCounterV2Configs and saveCounterV2Config, which then
    // leave the store alone.
    const std::optional<QString> device = deviceGroup(mac);
    if (!device) {
        return std::nullopt;
    }
    return *device + QStringLiteral("/StatsV2");
}

// Loading and saving must build the same key, such as counter7, or stored configurations would not
// be found again.
QString counterGroup(int n) { return QStringLiteral("counter%1").arg(n); }

}  // namespace

// Panel n sits at layout position n + 1, because position 0 holds something else. Callers use the
// result unchecked, so the layout must keep the panels together and in order.
CounterV2Control* MainWindow::counterPanel(int n) const {
    // As the panel type: its setHidden is not QWidget's.
    return qobject_cast<CounterV2Control*>(ui_->verticalLayout_16->itemAt(n + 1)->widget());
}

void MainWindow::setUpCounterPanels() {
    for (int n = 0; n < kCounterV2Count; ++n) {
        CounterV2Control* panel = counterPanel(n);
        // The text form of connect is matched at run time: renaming the signal or the slot still
        // compiles but cuts the connection.
        connect(panel, SIGNAL(CounterConfigChanged(int)), this, SLOT(counterV2ConfigChanged(int)));
        // The number equals the layout index, which lets counterV2ConfigChanged pass it straight
        // to counterPanel.
        panel->setNumber(n);
    }
}

void MainWindow::resetCounterPanels() {
    for (int n = 0; n < kCounterV2Count; ++n) {
        counterPanel(n)->Reset();
    }
}

void MainWindow::loadCounterV2Configs(NerivoDevice device) {
    const std::optional<QString> group = countersGroup(device.mac);
    // The panels then keep what they hold, and changeDevice sends that to the device.
    if (!group) {
        return;
    }
    SettingsGroup stats(*settings_, *group);
    for (int n = 0; n < kCounterV2Count; ++n) {
        CounterV2Control* panel = counterPanel(n);
        NerivoAPICounterV2 stored{};
        {
            SettingsGroup counter(*settings_, counterGroup(n));
            const bool reserved = n == kDroppedPacketsCounter;
            // The reserved counter's configuration is never taken from the store, so a stored
            // entry for it has no effect.
            stored = reserved ? droppedPacketsCounterConfig() : readCounterConfig(*settings_);
            panel->setHidden(reserved);
        }
        panel->setNumber(n);
        panel->setConfig(normaliseCounterConfig(stored, n));
    }
}

void MainWindow::saveCounterV2Config(NerivoDevice device) {
    const std::optional<QString> group = countersGroup(device.mac);
    if (!group) {
        return;
    }
    {
        SettingsGroup stats(*settings_, *group);
        // One changed panel rewrites all sixteen entries, together with the hidden state of each.
        for (int n = 0; n < kCounterV2Count; ++n) {
            const CounterV2Control* panel = counterPanel(n);
            SettingsGroup counter(*settings_, counterGroup(panel->getNumber()));
            writeCounterConfig(*settings_, panel->getConfig(), panel->getHidden());
        }
    }
    // Called after the braces have closed the groups, so that the sync comes when every entry has
    // been written.
    settings_->sync();
}

// Reads the panels, not the store, so loadCounterV2Configs has to run before it. The reserved
// counter is sent as well, although its panel is hidden.
void MainWindow::sendCounterV2Configs() {
    for (int n = 0; n < kCounterV2Count; ++n) {
        StatsThreadInfo request = StatsThreadInfo::forDevice(currentHandle);
        request.counterConfig = counterPanel(n)->getConfig();
        emit signal_set_v2counterconfig(request);
    }
}

void MainWindow::counterV2ConfigChanged(int number) {
    // The store is keyed by MAC, which currentHandle does not give, so the device comes from the
    // selected item.
    saveCounterV2Config(deviceSelector->deviceAt(deviceSelector->currentIndex()));
    StatsThreadInfo request = StatsThreadInfo::forDevice(currentHandle);
    if (number >= 0 && number < kCounterV2Count) {
        request.counterConfig = counterPanel(number)->getConfig();
    }
    emit signal_set_v2counterconfig(request);
}

void MainWindow::showCounterV2Values(StatsThreadInfo info) {
    const CounterV2Values values = counterV2ValuesFrom(info.statistics);
    for (int n = 0; n < kCounterV2Count; ++n) {
        counterPanel(n)->Update(values);
    }
    // Read from the values directly, as the hidden panel of this counter cannot show them.
    ui_->features_drop_label->setText(QString::number(values.counters[kDroppedPacketsCounter]));
}
