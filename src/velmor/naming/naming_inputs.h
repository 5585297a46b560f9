// NamingInputs: the values a clip name is built from, as the settings panel and the field rows
// hold them at this moment. The main window fills one from its widgets before each build; the
// naming model reads nothing else. Texts are UTF-8 and used exactly as typed.
#pragma once

#include <QDate>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "velmor/naming/element_defs.h"

namespace velmor {

// A user-added fixed text ("custom_<n>").
struct CustomField {
    std::string input;  // the value; empty adds nothing to names
};

// A user-added counter ("iter_<n>").
struct IteratorField {
    std::string prefix;        // put before the counter
    std::string format = "1";  // "1", "01", "001", "A" or "a"
    std::string start = "1";   // as typed; a text that is not a whole number counts from 1
    bool per_track = true;     // restart on every track; cleared: one count across all tracks
};

struct NamingInputs {
    std::string project_name;
    std::string export_version;
    std::string format_combo = "Theatrical";  // "Theatrical", "TV_R128", "NF", "HE", "WEB"
    bool use_today = true;
    std::string date_format_combo = "YYMMDD";  // "YYMMDD", "DDMMYY", "MMDDYY"
    QDate _selected_date = QDate::currentDate();
    std::string clip_type_combo = "LP";  // "LP", "Reels", "S_Ep"
    std::string season_input;
    std::string reel_order_input;
    std::string lang_type_combo = "OV";  // "OV", "DUB"
    std::string language_input;
    std::string fps_combo = "24fps";                   // "24fps", "25fps", "23.976fps", "29.976fps", "30fps"
    std::string sample_rate_combo = "48";              // "44.1", "48", "96"
    std::string bit_depth_combo = "24";                // "16", "24", "32"
    std::map<std::string, CustomField> custom_fields;  // by element id
    std::map<std::string, IteratorField> iterator_fields;  // by element id
    // The active naming bar's element ids, left to right.
    std::vector<std::string> active_elements{BUILTIN_ELEMENT_IDS.begin(), BUILTIN_ELEMENT_IDS.end()};
    // Today's date, asked at every use of the date element (tests set a fixed day).
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

}  // namespace velmor
