#pragma once
// References of the demo tenant's seeded records that server tests name, in one place: a reseeded
// record changes one line here rather than one in every test.

namespace demo_refs {

inline constexpr const char *kCompany = "r64c5d69e034d2c3315aad32b";       // DEMO-CO
inline constexpr const char *kBranch = "r46a528fb377271b0f4b7bfbc";        // DEMO-CO's main branch
inline constexpr const char *kOtherCompany = "r8f92c19e6b3d111f00025f37";  // DEMO-TRD
inline constexpr const char *kOtherBranch = "r4751e3ea8a678ccc3007add7";   // DEMO-LHR, of DEMO-TRD
inline constexpr const char *kSupplier = "r7a6fd4ba9ceeaa5ab7955fb9";      // SUP-0001
inline constexpr const char *kPieces = "r2990cc407ffce7562984d334";        // the catalog's PCS unit
inline constexpr const char *kTea = "r3f7571d7f56345c06f74125c";           // PRD-TEA
inline constexpr const char *kMainStore = "r548a4dc033578538bf550aac";     // MAIN-STORE
inline constexpr const char *kPayout = "r8e82d02b2f6991186818800c";        // cash movement type, OUT
inline constexpr const char *kFloat = "rb4cbea1e21af5ddbe6966523";         // cash movement type, IN
inline constexpr const char *kCashAccount = "r64cb58a37d14b01dea3dabf4";   // CASH-MAIN, 48250.00
inline constexpr const char *kBankAccount = "r9cf70a1fb652e616cd658c86";   // HBL-CUR, 1250000.00
inline constexpr const char *kPettyAccount = "r1cf7760267d78b34293d8900";  // petty cash, 7650.50
inline constexpr const char *kCashMethod = "rf20e4271b248fb4be6e08549";    // payment method CASH

}  // namespace demo_refs
