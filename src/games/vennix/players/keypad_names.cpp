/*
 * Turns a number typed on the keypad into a built-in player name by comparing 64-bit hashes. The
 * table of numbers and names is hashed at compile time into keypad_keys in the same order, so a
 * key's index is also its name's index. A lookup hashes the typed text with the same function and
 * scans the keys for an equal one. All tables are constant, so no set-up call is needed.
 */
#include "games/vennix/players/keypad_names.h"

#include <array>
#include <cstddef>
#include <utility>

namespace tvl {

namespace {

// Mixed in per digit character ('0'-'9') and, for texts of 2 to 10
// characters, per length - 1. Our own values.
constexpr std::array<std::uint64_t, 10> keypad_mix = {
    0x707C0CEC1381FF4Bull, 0xC037C489346FC183ull,
    0x870B24988D27D1FDull, 0xCB2A3FBEA0E180E7ull,
    0xB9FAA872EA58FC97ull, 0xD9DB516E7F191B53ull,
    0x288785AD79FF9B0Dull, 0x402350CA9DFC26B7ull,
    0x9AC3D6480FD5DBFDull, 0xAB268205E4E78609ull,
};

// Both views point at string literals, which live as long as the program, so a name can be handed
// out without a copy.
struct keypad_name_entry {
    std::string_view number;
    std::string_view name;
};

// The numbers that give a built-in name, with the names. Our own set; only
// their hashes are looked up.
constexpr std::array<keypad_name_entry, 139> keypad_name_table = {{
    {"9525", "QUILL"},
    {"156786", "YARROW74"},
    {"98831", "KITERIDER"},
    {"1852482", "NOVAMAX"},
    {"32225", "EMBERMAX"},
    {"1117508538", "EMBER"},
    {"3253014", "GALEJET"},
    {"1723263658", "YARROWGLIDE"},
    {"57146", "NOVARIDER"},
    {"7466", "ONYX"},
    {"4935944", "GALE"},
    {"1861807249", "XENON50"},
    {"7761210", "BLAZE"},
    {"7299410", "TORQUEDRIFT"},
    {"1073", "XENON"},
    {"3489003", "EMBER99"},
    {"49489", "FLINT"},
    {"1342951", "NOVA"},
    {"2668652", "ONYXWOLF"},
    {"5735310172", "RAVENSPARK"},
    {"3838933", "SABLE1"},
    {"1729141", "WRENSPARK"},
    {"4723869", "ZEPHYRMAX"},
    {"8791744729", "SABLE93"},
    {"4490014", "IRISRIDER"},
    {"35458", "ULTRARUNNER"},
    {"6107268081", "JADE"},
    {"806875", "SABLE"},
    {"369498", "ZEPHYR61"},
    {"8756390", "ONYX65"},
    {"7474451300", "ONYXRUNNER"},
    {"60560", "DASH24"},
    {"9528693", "IRISDRIFT"},
    {"5941783", "GALESTORM"},
    {"5836", "SABLERUNNER"},
    {"6529089", "XENONROCKET"},
    {"1300476536", "PIKESPARK"},
    {"5083136418", "PIKE"},
    {"7973817", "WRENDRIFT"},
    {"4600152", "IRISMAX"},
    {"520603", "FLINTSPARK"},
    {"367992", "ULTRA"},
    {"9966801", "RAVENBOLT"},
    {"3910198", "LYNX"},
    {"120925", "PIKEGLIDE"},
    {"4467207794", "JADE70"},
    {"4669447", "GALEGLIDE"},
    {"6993284627", "QUILLWOLF"},
    {"256756", "WREN"},
    {"11100", "ONYXFOX"},
    {"7222642017", "VIPER"},
    {"596253", "DASHGLIDE"},
    {"8699149", "KITE4"},
    {"6647991", "KITE"},
    {"713459", "EMBER43"},
    {"9214018789", "WRENBOLT"},
    {"438686", "WREN64"},
    {"5323006", "GALE89"},
    {"1288817175", "FLINTSTORM"},
    {"5516321", "TORQUE83"},
    {"7543", "ZEPHYR"},
    {"9525879281", "ACE31"},
    {"1712096", "ULTRAROCKET"},
    {"8823140", "EMBERRIDER"},
    {"7101717780", "VIPER28"},
    {"7899320", "IRIS93"},
    {"7727941", "MAVERICK54"},
    {"5441432", "MAVERICK"},
    {"4187095", "HAWKDRIFT"},
    {"2467136863", "KITE46"},
    {"578087", "ACEMAX"},
    {"101760", "ACE"},
    {"9522420802", "IRISGLIDE"},
    {"5245", "ONYXBOLT"},
    {"9981285", "ONYX67"},
    {"3644346", "COMET"},
    {"7500", "RAVEN86"},
    {"1177380", "HAWK81"},
    {"6229074", "ZEPHYRRUNNER"},
    {"3220005468", "COMET62"},
    {"3176137884", "BLAZEMAX"},
    {"2701715", "IRISWOLF"},
    {"8503132", "IRIS98"},
    {"97570", "YARROWBOLT"},
    {"5891982", "YARROWMAX"},
    {"359183", "GALE70"},
    {"9968135", "ULTRA26"},
    {"946217", "RAVEN"},
    {"221378", "BLAZEROCKET"},
    {"61984", "IRIS30"},
    {"1135673925", "YARROWJET"},
    {"6499168133", "IRIS66"},
    {"848785", "KITERUNNER"},
    {"8172800", "ULTRABOLT"},
    {"77094", "ZEPHYR48"},
    {"90580", "TORQUE89"},
    {"2947158", "EMBERBOLT"},
    {"5799", "LYNXFOX"},
    {"8847183546", "ZEPHYRFOX"},
    {"12639", "ACEWOLF"},
    {"93390", "IRISBOLT"},
    {"8769141352", "NOVAROCKET"},
    {"7759854515", "WRENJET"},
    {"1871803", "TORQUE87"},
    {"7546132", "DASH"},
    {"2615195225", "NOVA47"},
    {"1506188", "IRIS64"},
    {"5318", "TORQUEJET"},
    {"9991939", "KITE37"},
    {"2801706", "TORQUESPARK"},
    {"8374", "HAWKBOLT"},
    {"8042", "QUILL19"},
    {"9392363311", "ZEPHYRSTORM"},
    {"39178", "SABLE57"},
    {"1365", "HAWK"},
    {"9726235", "FLINTROCKET"},
    {"8548142808", "SABLEROCKET"},
    {"8984887", "WREN7"},
    {"5922411", "JADESTORM"},
    {"3859875095", "GALE57"},
    {"8037005473", "TORQUE"},
    {"91912", "YARROWSTORM"},
    {"1264", "QUILLJET"},
    {"71030", "RAVEN78"},
    {"1703363", "QUILLMAX"},
    {"94028", "DASHSTORM"},
    {"3470092", "ACERIDER"},
    {"9846196", "VIPERBOLT"},
    {"6398", "BLAZEJET"},
    {"346657", "SABLEDRIFT"},
    {"2754004359", "YARROWDRIFT"},
    {"8410815", "YARROW"},
    {"4196287336", "ONYXROCKET"},
    {"7411600", "TORQUEMAX"},
    {"6953", "RAVEN42"},
    {"9585698", "XENONFOX"},
    {"4355880", "HAWKFOX"},
    {"3852674", "QUILL60"},
    {"6002113298", "ULTRA44"},
}};

// Works from left to right, so the order of the digits and the length both count. The first
// character outside '0' to '9' ends it with false and leaves hash as the caller set it; an empty
// text succeeds with 0. For "9525", h starts as 4 << 57; '9' gives 57 - 43 = 14, which is ORed in
// at bit 1 as 28 before the XOR with keypad_mix[9]; '5' then gives 10 at bit 5.
constexpr bool keypad_hash(std::string_view digits, std::uint64_t& hash) {
    const std::size_t n = digits.size();
    std::uint64_t h = n == 0 ? 0 : std::uint64_t{n} << 57;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = digits[i];
        if (c < '0' || c > '9') return false;
        // For digits, c - 43 runs from 5 to 14, so a term fits in four bits and the signed casts
        // do not change it.
        const auto term = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(c - 43)));
        // The shift grows by four per digit: 1, 5, 9 and so on. The remainder keeps it below 64,
        // where a shift would be undefined: i = 16 gives 65 and goes back to bit 1.
        h = (h | (term << ((4 * i + 1) % 64))) ^ keypad_mix[static_cast<std::size_t>(c - '0')];
    }
    // The bounds keep n - 1 between 1 and 9, inside the ten entries; "9525" takes keypad_mix[3].
    if (n >= 2 && n <= 10) h ^= keypad_mix[n - 1];
    hash = h;
    return true;
}

// Runs during compilation, so a number added to the table gets its key without another edit. Table
// numbers must be digits only: the result of keypad_hash is not checked here, and a refused number
// would keep the key 0.
constexpr std::array<std::uint64_t, keypad_name_table.size()> make_keypad_keys() {
    std::array<std::uint64_t, keypad_name_table.size()> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) keypad_hash(keypad_name_table[i].number, keys[i]);
    return keys;
}

// The stored keys, in the names' order.
constexpr std::array<std::uint64_t, keypad_name_table.size()> keypad_keys = make_keypad_keys();

// Compares each key with those after it, 139 * 138 / 2 = 9591 pairs.
constexpr bool keypad_keys_distinct() {
    for (std::size_t i = 0; i < keypad_keys.size(); ++i) {
        for (std::size_t j = i + 1; j < keypad_keys.size(); ++j) {
            if (keypad_keys[i] == keypad_keys[j]) return false;
        }
    }
    return true;
}
// The lookup stops at the first equal key, so a repeated number or a collision would make the
// later name unreachable; the build stops instead.
static_assert(keypad_keys_distinct(), "two stored numbers hash alike");

}  // namespace

bool hash_keypad_text(std::string_view digits, std::uint64_t& hash) { return keypad_hash(digits, hash); }

// Typing 7466 matches the key at index 9 and returns ONYX. The view stays valid for the whole run.
std::string_view lookup_hashed_text(std::string_view digits) {
    std::uint64_t hash = 0;
    if (!keypad_hash(digits, hash)) return {};
    for (std::size_t i = 0; i < keypad_keys.size(); ++i) {
        if (keypad_keys[i] == hash) return keypad_name_table[i].name;
    }
    return {};
}

}  // namespace tvl
