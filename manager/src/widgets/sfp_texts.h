#pragma once

// The fixed texts of an SFP module's codes and numbers, as the SFP panel
// shows them. Plain ASCII, never translated.

#include <QString>

#include <cstdint>

namespace sfp_texts {

QString encoding(int32_t code);
QString rateIdentifier(int32_t code);
QString identifier(int32_t code);
QString connector(int32_t code);
QString monitoringType(int32_t code);
QString compliance(int32_t code);
// 0: "Unspecified".
QString nominalBitRate(uint32_t hundredsOfMbps);
QString margin(uint32_t percent);
QString lengthSingleMode(int32_t metres);
QString lengthMultiMode(int32_t metres);
QString lengthCopper(int32_t metres);

}  // namespace sfp_texts
