// Finding the levels without a start, with several, and the codes no code file defines.
#include "driver/commands/findings.h"

#include <cstdio>
#include <string>

#include "files/set_names.h"
#include "mapset/text/survey.h"

namespace vellori {

namespace {

constexpr int kMarkersListed = 10;  // a level full of markers is reported, not listed whole

std::string cells(int count) { return count == 1 ? "1 cell" : std::to_string(count) + " cells"; }

std::string position(int cell) { return std::to_string(cell % kLevelSide) + "," + std::to_string(cell / kLevelSide); }

int report_start(int level, const LevelSurvey& survey) {
    if (survey.marker_count == 0) {
        std::printf("level %d: no start marker; the level starts at 0,0\n", level + 1);
        return 1;
    }
    if (survey.marker_count == 1) return 0;
    std::string listed;
    for (int i = 0; i < survey.marker_count && i < kMarkersListed; ++i) {
        // Appended in two steps: GCC 12 at -O3 takes `" " + position(...)` for an overlapping
        // copy and fails the build with a false -Werror=restrict.
        listed += ' ';
        listed += position(survey.markers[i]);
    }
    if (survey.marker_count > kMarkersListed) {
        listed += " and " + std::to_string(survey.marker_count - kMarkersListed) + " more";
    }
    std::printf("level %d: %d start markers:%s; the last in row order counts: %d,%d\n", level + 1, survey.marker_count,
                listed.c_str(), survey.start_x(), survey.start_y());
    return 1;
}

// first_code skips the object code 0, the empty cell, which needs no definition.
int report_undefined(int level, const char* what, const char* file, const CodeTable& table,
                     const std::array<std::uint16_t, 256>& counts, int first_code) {
    std::string listed;
    for (int code = first_code; code < kCodes; ++code) {
        if (counts[code] == 0 || table[code].defined) continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02x", code);
        listed += hex + (" (" + cells(counts[code]) + ")");
    }
    if (listed.empty()) return 0;
    std::printf("level %d: %s codes used without a definition in %s:%s\n", level + 1, what, file, listed.c_str());
    return 1;
}

}  // namespace

int report_findings(const Program& program) {
    LevelSurvey survey;
    int findings = 0;
    for (int level = 0; level < kLevels; ++level) {
        survey_level(program.store, level, survey);
        findings += report_start(level, survey);
        findings += report_undefined(level, "map", kMapCodePath, program.codes.map_codes, survey.map_counts, 0);
        findings += report_undefined(level, "object", kObjCodePath, program.codes.obj_codes, survey.obj_counts, 1);
    }
    // A set that loaded damaged is surveyed as it loaded: the summary says so, so that "No
    // findings" is never read as a whole set.
    int damaged = 0;
    for (const LevelDamage& level : program.store.damage.levels) damaged += level.kinds != DamageKind::None ? 1 : 0;
    if (findings == 0) {
        std::printf("No findings");
    } else {
        std::printf("%d %s (warnings)", findings, findings == 1 ? "finding" : "findings");
    }
    if (damaged > 0) {
        std::printf(" in the levels as loaded; the set loaded damaged (%d %s)", damaged,
                    damaged == 1 ? "level" : "levels");
    }
    std::printf("\n");
    return findings;
}

}  // namespace vellori
