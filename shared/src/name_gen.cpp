/*
 * Defines the two name tables and hands each thread a random generator to draw from them. A caller
 * passes the reference from thread_name_rng to the header's draw templates, which pick a uniform
 * index and copy that table entry into a string. The tables are constant, so threads read them
 * without locking; the generator is the only state that changes, and each thread has its own. Its
 * seed is made on the thread's first request.
 */
#include "name_gen.hpp"

#include <sys/random.h>

#include <cstdint>

namespace ormela {

// The size must equal kGivenNameCount, or this definition conflicts with the extern declaration.
// Surplus names fail to compile, but missing ones would leave empty views at the end that a draw
// could return. "Rowan" stands here three times, so its chance is 3 in 223.
const std::array<std::string_view, 223> kGivenNames = {
    "Ash", "Rowan", "Sage", "Quinn", "Avery", "Emery", "Ellis", "Blake", "Jordan", "Casey",
    "Morgan", "Taylor", "Sky", "Riley", "Adrian", "Devon", "Harper", "Phoenix", "River", "Micah",
    "Jules", "Lane", "Dakota", "Indigo", "Reese", "Spencer", "Shiloh", "Sydney", "Marlow", "Arden",
    "Blair", "Lennox", "Cam", "Drew", "Caden", "Finley", "Justice", "Lee", "Rowan", "Tatum",
    "Ellis", "Avery", "Zephyr", "Remy", "Jesse", "Salem", "Oak", "Teagan", "Gray", "Sterling",
    "Kit", "Wren", "Aspen", "Jules", "Arden", "Sage", "Quinn", "Lior", "Blaine", "Paris", "Ellis",
    "Darcy", "Tobi", "Ira", "Lake", "Indigo", "Bailey", "Hollis", "River", "Sloane", "Jude",
    "Winter", "August", "Kieran", "Remi", "Fallon", "Devon", "Lior", "Cove", "Rowan", "Emery",
    "Lyric", "Phoenix", "Aspen", "Riley", "Maris", "Blaise", "Shai", "Noa", "Fin", "Rain", "Riven",
    "Onyx", "True", "Kestrel", "Vega", "Lux", "Ember", "Elan", "Cedar", "Aveline", "Clervin",
    "Mérose", "Jasvel", "Alouet", "Fabriceau", "Raimondine", "Lorive", "Désalin", "Marcelineau",
    "Joivette", "Laucien", "Esmoré", "Théolène", "Brisette", "Carivon", "Jonivère", "Véranne",
    "Florianeau", "Nicaule", "Sévien", "Claurette", "Dauvric", "Jolivette", "Franquelin", "Aubéra",
    "Célorine", "Réaline", "Ludivelle", "Thivon", "Amarelle", "Graviel", "Léonnais", "Rochanne",
    "Berthelot", "Florivan", "Carielle", "Manivon", "Alphéric", "Nivelle", "Joivine", "Valthier",
    "Rénol", "Philaurie", "Aimose", "Calixelle", "Maviane", "Stéphor", "Launette", "Chariveau",
    "Élvine", "Montrelle", "Gaubric", "Lérissa", "Nauvette", "Bérenval", "Sévianne", "Corivon",
    "Trésille", "Domaric", "Vauvine", "Josquinel", "Alvernée", "Cléviane", "Dufrane", "Rouselle",
    "Flaurine", "Jovence", "Marisette", "Thauvric", "Livandré", "Blandivon", "Aurélisse",
    "Véronnel", "Théodel", "Alphorien", "Niclaure", "Josivon", "Mavilette", "Réalon", "Plassine",
    "Avrelot", "Domélie", "Claurisse", "Philéon", "Bernicel", "Jéranise", "Gauvric", "Elvais",
    "Rémaric", "Mélovin", "Althenne", "Jordalise", "Malorine", "Luthien", "Carlenne", "Jonelise",
    "Brisianne", "Thibérine", "Calivon", "Florianne", "Josquelle", "Rémilan", "Aubrienne",
    "Nicolaï", "Marvette", "Laurivel", "Séraphielle", "Gabreon", "Florevel", "Tresanne",
    "Nicovelle", "Aubérion", "Marivonne", "Cléoline", "Josceline", "Rémiville", "Florianis",
    "Bélisonne", "Marcivelle", "Thauvion", "Célestaux", "Jorivaine",
};

// A namespace-scope const is local to its source file by default; the header's extern declaration,
// seen first, makes this table linkable from elsewhere.
const std::array<std::string_view, 123> kFamilyNames = {
    "Beaucart", "Larivoix", "Trenoux", "Fougereau", "Dumarchais", "Chaveneau", "Bressac",
    "Gauvierre", "Lafloque", "Duvalier", "Montreuil", "Charbois", "Perisseau", "Dubrisse",
    "Favreau", "Chalouette", "Lamagnon", "Belriche", "Vandremont", "Corbelette", "Saint-Lavoix",
    "Brifleur", "Lavolette", "Tremagne", "Fontireau", "Boismagnon", "Clairvigne", "Mersault",
    "Laperron", "Dugravet", "Vallandais", "Mariveau", "Bourliac", "Desorieux", "Vautremont",
    "Lacrochet", "Cassevert", "Joliot", "Proulain", "Mansette", "Lafrayelle", "Durameau",
    "Garniveau", "Bouvrain", "Delouvre", "Maisonne", "Pelavoix", "Clauvierre", "Rochevert",
    "Fremonté", "Saint-Berlay", "Trochefort", "Lavarcelle", "Carouet", "Mirevoix", "Beaufortin",
    "Donrivage", "Plassonnet", "Challouet", "Lascarmont", "Jouveneau", "Mourivelle", "Tourvigne",
    "Carmiche", "Favière", "Montenais", "Laquelin", "Rivassac", "Portiveau", "Griveau",
    "Saint-Baloy", "Bontrielle", "Ferrivaux", "Deloquet", "Meriveau", "Fontlance", "Lavirret",
    "Brisavelle", "Rainsault", "Javremont", "Parlinet", "Couvertin", "Donvelle", "Malseray",
    "Lancrisse", "Plaisiveau", "Brisonnet", "Villarnoux", "Charabert", "Dufonsec", "Lafrevois",
    "Moulianne", "Prouchard", "Valtrisse", "Cortemagne", "Durivolet", "Chanteroux", "Roisbel",
    "Belrivaux", "Saint-Lorion", "Lafontesse", "Dumarvaix", "Monteclaire", "Chauvrisset",
    "Bellemont", "Laviolaix", "Boucharvelle", "Tremblanchet", "Joliclaude", "Desjarvelle",
    "Champagnais", "Villemarceau", "Couturivon", "Lafortisse", "Beausolaine", "Saint-Pierrault",
    "Gaudrivelle", "Pelletimont", "Monteclavier", "Beaurivette", "Saint-Morgault", "Delamarcel",
    "Fontebresse",
};

namespace {

// Gathers eight bytes from the kernel into one integer, or builds the whole value from
// std::random_device if that stops early.
std::uint64_t os_seed() {
  std::uint64_t seed = 0;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&seed);
  // getrandom may return fewer bytes than asked: after a first result of 3, the next call asks for
  // 5 bytes at offset 3. An error ends the loop with got below 8.
  while (got < sizeof seed) {
    const ssize_t n = getrandom(bytes + got, sizeof seed - got, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof seed) {
    // getrandom is unavailable: the standard device reads the same kernel source.
    std::random_device device;
    // Each draw gives 32 bits, so two fill the seed, replacing any bytes already read. The cast
    // comes before the shift because shifting a 32-bit value by 32 is undefined.
    seed = (static_cast<std::uint64_t>(device()) << 32) | device();
  }
  return seed;
}

}  // namespace

// The reference is to thread-local state: use it only on the calling thread, and not after that
// thread ends.
std::mt19937_64& thread_name_rng() {
  // Initialised once per thread, so later calls continue the same sequence. If seeding throws, the
  // next call tries again.
  thread_local std::mt19937_64 rng(os_seed());
  return rng;
}

}  // namespace ormela
