/*
 * Adds up the calls that the FormHost slots record by name in one shared map, and builds the log
 * panel on the form's own widgets.
 */
#include "form_host.h"

#include "log/tablogger.h"
#include "ui_mainwindow.h"

#include <numeric>

namespace manager_testing {

int FormHost::callsOf(const std::string& slot) const {
    auto found = calls.find(slot);
    // Looking up with find keeps the map unchanged, so asking about a slot that has not run gives
    // 0 without adding an entry.
    return found == calls.end() ? 0 : found->second;
}

int FormHost::totalCalls() const {
    return std::accumulate(calls.begin(), calls.end(), 0, [](int sum, const auto& entry) { return sum + entry.second; });
}

std::unique_ptr<TabLogger> makeLogPanel(QWidget* window, Ui_MainWindow& ui) {
    return std::make_unique<TabLogger>(window, ui.log_ambrel_txt, ui.log_source_manager_checkbox,
                                       ui.log_source_dashb_checkbox, ui.log_source_dbdd_checkbox,
                                       ui.log_source_capmach_checkbox, ui.log_level_selection_combobox,
                                       ui.clearLog_button, ui.exportLog_button);
}

}  // namespace manager_testing
