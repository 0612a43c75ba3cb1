#pragma once

namespace nerivo::detail {

// Ends a running firmware update as failed and waits for its worker; the
// device may stay in the middle of programming, which a new update redoes.
void stopFirmwareUpdate();

}  // namespace nerivo::detail
