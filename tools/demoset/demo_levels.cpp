// The demo map set's ten levels of rooms, halls and a courtyard, drawn into a level store.
#include "tools/demoset/demo_levels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vellori {

namespace {

// Map codes.
constexpr std::uint8_t kStoneWall = 0x01, kBrickWall = 0x02, kWoodPanel = 0x03, kSteelWall = 0x04, kBlueStone = 0x05;
constexpr std::uint8_t kDoorEastWest = 0x10, kDoorNorthSouth = 0x11, kLockedDoor = 0x12, kElevatorDoor = 0x13;
constexpr std::uint8_t kGrass = 0x6A, kWater = 0x6B, kFloor = 0x6C, kCarpet = 0x6D, kTiles = 0x6E;
// Object codes.
constexpr std::uint8_t kNoStart = 0x00, kStartNorth = 0x13, kStartEast = 0x14, kStartSouth = 0x15, kStartWest = 0x16,
                       kExitSign = 0x17;
constexpr std::uint8_t kBarrel = 0x20, kTable = 0x21, kLamp = 0x22, kTreasure = 0x23, kKey = 0x24, kHealthPack = 0x25,
                       kAmmoClip = 0x26, kPlant = 0x27, kGuard = 0x30, kDog = 0x31, kOfficer = 0x32;

constexpr std::uint8_t kFurnishings[] = {kBarrel, kTable, kLamp, kPlant, kHealthPack, kAmmoClip};
constexpr std::uint8_t kWatchers[] = {kGuard, kGuard, kDog, kOfficer};

constexpr int kHallTop = 30, kHallBottom = 33;  // the east-west hall; a cross hall uses the same columns
constexpr int kLast = kLevelSide - 1;

struct Rect {
    int x0, y0, x1, y1;  // inclusive
};

// One level being drawn into the store, with a small generator of its own for the furnishing.
class Level {
public:
    Level(LevelStore& store, int level) : store_(store), level_(level), seed_(0x9E37u * (level + 1)) {}

    void map(int x, int y, std::uint8_t code) { store_.map_plane[cell_index(level_, x, y)] = code; }
    void obj(int x, int y, std::uint8_t code) { store_.obj_plane[cell_index(level_, x, y)] = code; }
    std::uint8_t map_at(int x, int y) const { return store_.map_plane[cell_index(level_, x, y)]; }
    std::uint8_t obj_at(int x, int y) const { return store_.obj_plane[cell_index(level_, x, y)]; }

    void fill(Rect r, std::uint8_t code) {
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) map(x, y, code);
        }
    }
    void ellipse(int cx, int cy, int rx, int ry, std::uint8_t code) {
        for (int y = cy - ry; y <= cy + ry; ++y) {
            for (int x = cx - rx; x <= cx + rx; ++x) {
                const int dx = x - cx, dy = y - cy;
                if (dx * dx * ry * ry + dy * dy * rx * rx <= rx * rx * ry * ry) map(x, y, code);
            }
        }
    }
    void title(const char* text) {
        auto& field = store_.level_headers[level_].title;
        std::memcpy(field.data(), text, std::min(std::strlen(text), field.size()));
    }

    int random(int below) {
        seed_ = seed_ * 1103515245u + 12345u;
        return static_cast<int>((seed_ >> 16) % static_cast<unsigned>(below));
    }
    // Puts code on a free cell of the room's inside that holds floor of the given code.
    void scatter(Rect inside, std::uint8_t floor, std::uint8_t code) {
        for (int tries = 0; tries < 40; ++tries) {
            const int x = inside.x0 + random(inside.x1 - inside.x0 + 1);
            const int y = inside.y0 + random(inside.y1 - inside.y0 + 1);
            if (map_at(x, y) == floor && obj_at(x, y) == 0) return obj(x, y, code);
        }
    }

private:
    LevelStore& store_;
    int level_;
    std::uint32_t seed_;
};

// How one level of rooms and halls looks.
struct Theme {
    const char* title;
    std::uint8_t wall, room_floor, hall_floor;
    int rooms;   // rooms side by side in each block of rooms
    bool cross;  // a north-south hall crosses the east-west one, making four blocks
    int start_x, start_y;
    std::uint8_t start;  // kNoStart: the level has no start marker
};

constexpr Theme kThemes[kLevels] = {
    {"Gatehouse", kStoneWall, kFloor, kTiles, 3, false, 2, 31, kStartEast},
    {"Cellar Stores", kBrickWall, kFloor, kFloor, 4, false, 61, 32, kStartWest},
    {"The Long Gallery", kWoodPanel, kCarpet, kTiles, 5, false, 2, 32, kStartEast},
    {"Vault", kSteelWall, kTiles, kFloor, 2, true, 31, 60, kStartNorth},
    {"Barracks", kStoneWall, kFloor, kFloor, 3, true, 32, 2, kStartSouth},
    {"", kBrickWall, kTiles, kCarpet, 2, false, 5, 31, kStartEast},
    {"Courtyard Ponds", kBrickWall, kCarpet, kGrass, 0, false, 32, 58, kStartNorth},
    {"Blue Keep", kBlueStone, kCarpet, kTiles, 3, true, 0, 0, kNoStart},
    {"Mess", kWoodPanel, kTiles, kFloor, 4, false, 3, 30, kStartEast},
    {"Tower Top", kSteelWall, kFloor, kTiles, 2, true, 30, 31, kStartEast},
};

// A block of rooms side by side within area (walls included), each with a door onto the hall
// on the side door_y, and east-west doors between neighbours; the last door is locked and the
// room behind it holds the treasure, its key lies in the first room.
void rooms(Level& level, const Theme& theme, Rect area, int door_y) {
    const int width = area.x1 - area.x0;
    for (int i = 0; i < theme.rooms; ++i) {
        const Rect walls{area.x0 + width * i / theme.rooms, area.y0, area.x0 + width * (i + 1) / theme.rooms, area.y1};
        const Rect inside{walls.x0 + 1, walls.y0 + 1, walls.x1 - 1, walls.y1 - 1};
        level.fill(inside, theme.room_floor);
        level.map((walls.x0 + walls.x1) / 2, door_y, kDoorNorthSouth);
        if (i > 0) {
            const bool locked = i == theme.rooms - 1;
            level.map(walls.x0, (walls.y0 + walls.y1) / 2, locked ? kLockedDoor : kDoorEastWest);
        }
        if (i == 0) level.scatter(inside, theme.room_floor, kKey);
        if (i == theme.rooms - 1 && theme.rooms > 1) level.scatter(inside, theme.room_floor, kTreasure);
        for (int n = 0; n < 6; ++n) level.scatter(inside, theme.room_floor, kFurnishings[level.random(6)]);
        level.scatter(inside, theme.room_floor, kWatchers[level.random(4)]);
    }
}

void halls_and_rooms(Level& level, const Theme& theme) {
    level.fill({0, 0, kLast, kLast}, theme.wall);
    level.fill({1, kHallTop, kLast - 1, kHallBottom}, theme.hall_floor);
    const int split = theme.cross ? 2 : 1;
    for (int part = 0; part < split; ++part) {
        const int x0 = theme.cross && part == 1 ? kHallBottom + 1 : 0;
        const int x1 = theme.cross && part == 0 ? kHallTop - 1 : kLast;
        rooms(level, theme, {x0, 0, x1, kHallTop - 1}, kHallTop - 1);
        rooms(level, theme, {x0, kHallBottom + 1, x1, kLast}, kHallBottom + 1);
    }
    if (theme.cross) level.fill({kHallTop, 1, kHallBottom, kLast - 1}, theme.hall_floor);
    for (int x = 8; x < kLast; x += 12) level.obj(x, kHallTop, kLamp);
    level.map(kLast, kHallTop + 1, kElevatorDoor);
    level.obj(kLast - 1, kHallTop, kExitSign);
}

// The courtyard: grass within a brick wall, two ponds, a house of wood with a carpet, a gate.
void courtyard(Level& level, const Theme& theme) {
    level.fill({0, 0, kLast, kLast}, theme.wall);
    level.fill({1, 1, kLast - 1, kLast - 1}, theme.hall_floor);
    level.ellipse(18, 40, 11, 7, kWater);
    level.ellipse(46, 48, 6, 4, kWater);
    const Rect house{36, 6, 56, 22};
    level.fill(house, kWoodPanel);
    level.fill({house.x0 + 1, house.y0 + 1, house.x1 - 1, house.y1 - 1}, theme.room_floor);
    level.map((house.x0 + house.x1) / 2, house.y1, kDoorNorthSouth);
    level.map(32, 0, kLockedDoor);
    level.obj(32, 1, kExitSign);
    for (int n = 0; n < 30; ++n) level.scatter({1, 1, kLast - 1, kLast - 1}, kGrass, kPlant);
    for (int n = 0; n < 4; ++n) level.scatter({1, 1, kLast - 1, kLast - 1}, kGrass, kWatchers[level.random(4)]);
    const Rect inside{house.x0 + 1, house.y0 + 1, house.x1 - 1, house.y1 - 1};
    for (std::uint8_t code : {kTable, kTable, kLamp, kTreasure, kKey, kHealthPack})
        level.scatter(inside, theme.room_floor, code);
}

}  // namespace

void make_demo_level(LevelStore& store, int number) {
    const Theme& theme = kThemes[number];
    Level level(store, number);
    if (theme.rooms == 0) {
        courtyard(level, theme);
    } else {
        halls_and_rooms(level, theme);
    }
    if (theme.start != kNoStart) level.obj(theme.start_x, theme.start_y, theme.start);
    level.title(theme.title);
}

}  // namespace vellori
