/*
 * Makes random team and player names by drawing entries from fixed word lists and joining them.
 * Each kind of name has a version that draws from the caller's engine, which makes the result
 * repeatable for a given seed, and one without arguments that passes in a single engine shared by
 * the whole process. Nothing remembers the names already given out, so the same one can come up
 * twice.
 */
#include "party/names.hpp"

#include <array>
#include <string_view>

namespace quillet::names {

namespace {

// `to_array` takes the length from the list, and `pick` takes its range from that length, so
// adding a word needs no other change in the code. Adding or moving entries does change which name
// a given seed produces.
constexpr auto kTeamWords = std::to_array<std::string_view>(
    {"Abridged", "Acrostic", "Anagram",  "Barred",    "Boxed",    "Checked",   "Circled",
     "Clever",   "Clueless", "Crossing", "Cryptic",   "Diagonal", "Downward",  "Gridlocked",
     "Hinted",   "Inked",    "Lettered", "Midweek",   "Numbered", "Penciled",  "Punny",
     "Puzzled",  "Quick",    "Rebus",    "Revealed",  "Rhyming",  "Shaded",    "Sideways",
     "Sleepy",   "Speedy",   "Sunday",   "Themeless", "Tricky",   "Unchecked", "Wordy"});

// Plurals, since they name a team. With 2 openings, 35 words and 29 animals there are 2 * 35 * 29
// = 2030 team names.
constexpr auto kTeamAnimals = std::to_array<std::string_view>(
    {"Axolotls",   "Badgers", "Beavers",  "Capybaras", "Ferrets",  "Foxes",
     "Hedgehogs",  "Herons",  "Koalas",   "Lemurs",    "Llamas",   "Meerkats",
     "Narwhals",   "Otters",  "Owls",     "Pandas",    "Pelicans", "Penguins",
     "Platypuses", "Puffins", "Quokkas",  "Rabbits",   "Ravens",   "Sloths",
     "Tapirs",     "Toucans", "Walruses", "Wombats",   "Yaks"});

// Singular and capitalised, because the capital of the second word is what marks the seam once two
// words are run together.
constexpr auto kAnimals = std::to_array<std::string_view>(
    {"Aardvark",   "Aardwolf",   "Albatross",  "Alpaca",    "Armadillo",  "Axolotl",   "Babirusa",
     "Badger",     "Beaver",     "Bilby",      "Binturong", "Bison",      "Blobfish",  "Bobcat",
     "Bongo",      "Capybara",   "Caracal",    "Caribou",   "Cassowary",  "Chameleon", "Cheetah",
     "Chinchilla", "Coati",      "Coyote",     "Crane",     "Dhole",      "Dikdik",    "Dingo",
     "Dolphin",    "Dormouse",   "Dugong",     "Echidna",   "Egret",      "Ferret",    "Flamingo",
     "Fossa",      "Frogmouth",  "Galago",     "Gazelle",   "Gecko",      "Gelada",    "Gerenuk",
     "Gharial",    "Gibbon",     "Giraffe",    "Hedgehog",  "Hellbender", "Heron",     "Hoatzin",
     "Ibex",       "Iguana",     "Indri",      "Jackal",    "Jaguar",     "Jerboa",    "Kakapo",
     "Kestrel",    "Kiang",      "Kinkajou",   "Kiwi",      "Koala",      "Lemur",     "Llama",
     "Loris",      "Lynx",       "Manatee",    "Margay",    "Markhor",    "Marmot",    "Meerkat",
     "Mongoose",   "Moose",      "Mudskipper", "Muntjac",   "Narwhal",    "Newt",      "Nudibranch",
     "Numbat",     "Numbfish",   "Ocelot",     "Okapi",     "Olm",        "Otter",     "Pademelon",
     "Panda",      "Pangolin",   "Pelican",    "Penguin",   "Pika",       "Platypus",  "Potoo",
     "Puffin",     "Quail",      "Quetzal",    "Quokka",    "Quoll",      "Raccoon",   "Raven",
     "Saiga",      "Salamander", "Serval",     "Shoebill",  "Sifaka",     "Sloth",     "Solenodon",
     "Springbok",  "Sunbittern", "Takin",      "Tapir",     "Tardigrade", "Tarsier",   "Tenrec",
     "Toucan",     "Tuatara",    "Vaquita",    "Wallaroo",  "Walrus",     "Wobbegong", "Wombat",
     "Yak",        "Zebra",      "Zorilla"});

// 122 animals times 118 entries here give 14396 pairs, so two players can still draw the same name
// by chance.
constexpr auto kPlants = std::to_array<std::string_view>(
    {"Ackee",      "Apricot",     "Artichoke",  "Asparagus",   "Avocado",    "Banana",
     "Beet",       "Bergamot",    "Blueberry",  "Boysenberry", "Breadfruit", "Broccoli",
     "Burdock",    "Cabbage",     "Calamansi",  "Cantaloupe",  "Cardoon",    "Carrot",
     "Cassava",    "Cauliflower", "Celeriac",   "Celery",      "Chayote",    "Cherimoya",
     "Cherry",     "Chickpea",    "Clementine", "Cloudberry",  "Coconut",    "Cranberry",
     "Cucumber",   "Daikon",      "Damson",     "Date",        "Durian",     "Eggplant",
     "Elderberry", "Endive",      "Feijoa",     "Fennel",      "Fiddlehead", "Fig",
     "Gooseberry", "Grape",       "Guava",      "Huckleberry", "Jabuticaba", "Jackfruit",
     "Jicama",     "Jujube",      "Kabocha",    "Kale",        "Kiwano",     "Kohlrabi",
     "Kumquat",    "Leek",        "Lemon",      "Lentil",      "Lime",       "Lingonberry",
     "Longan",     "Loquat",      "Lovage",     "Lychee",      "Mango",      "Mangosteen",
     "Medlar",     "Melon",       "Mizuna",     "Mulberry",    "Mushroom",   "Nectarine",
     "Okra",       "Olive",       "Onion",      "Papaya",      "Parsnip",    "Pawpaw",
     "Peach",      "Pear",        "Pepper",     "Persimmon",   "Physalis",   "Pitaya",
     "Plum",       "Pomegranate", "Pomelo",     "Potato",      "Pumpkin",    "Purslane",
     "Quandong",   "Quince",      "Radish",     "Rambutan",    "Rhubarb",    "Romanesco",
     "Rutabaga",   "Salak",       "Salsify",    "Samphire",    "Sapodilla",  "Shallot",
     "Sloe",       "Soursop",     "Spinach",    "Squash",      "Starfruit",  "Sunchoke",
     "Tamarillo",  "Tamarind",    "Tangerine",  "Taro",        "Tomatillo",  "Tomato",
     "Turnip",     "Yam",         "Yuzu",       "Zucchini"});

// Both bounds of the distribution are inclusive, hence N - 1: a list of 35 draws an index from 0
// to 34. N must not be 0, or the bound would wrap. The returned view points at a string literal,
// so it stays valid after the call.
template <std::size_t N>
std::string_view pick(std::mt19937& random, const std::array<std::string_view, N>& list) {
  return list[std::uniform_int_distribution<std::size_t>(0, N - 1)(random)];
}

// Seeded from the random device on the first call and then kept, so later calls continue one
// sequence instead of seeding again. The engine changes with each draw and has no lock, so callers
// must not draw from two threads at once.
std::mt19937& freshRandom() {
  static std::mt19937 random{std::random_device{}()};
  return random;
}

}  // namespace

// The draws stand in separate statements, which fixes their order; swapping them would give other
// names for the same seed.
std::string randomTeamName(std::mt19937& random) {
  bool the = std::bernoulli_distribution(0.5)(random);
  std::string out = the ? "The" : "Team";
  out += ' ';
  out += pick(random, kTeamWords);
  out += ' ';
  out += pick(random, kTeamAnimals);
  return out;
}

std::string randomTeamName() {
  return randomTeamName(freshRandom());
}

// The animal is drawn before the plant. No blank is added, and with the present lists the longest
// result has 21 letters.
std::string randomPlayerName(std::mt19937& random) {
  std::string out(pick(random, kAnimals));
  out += pick(random, kPlants);
  return out;
}

std::string randomPlayerName() {
  return randomPlayerName(freshRandom());
}

}  // namespace quillet::names
