/*
 * Holds four recursive filters as constant tables and hands out references to them, either
 * directly or chosen by a setting value. Each set joins a denominator and a numerator of equal
 * length with their count, since the bare pointers carry no length. Tables and sets have static
 * storage, so a returned reference and the pointers in it stay valid while the program runs and
 * are not the caller's to free.
 */
#include "workstation/analysis/FilterCoefficients.h"

#include <array>

namespace {

// The values stand in the ratio 1:4:6:4:1 and sum to 16 b[0] = 0.00049982, the same as the sum of
// kEmg25A, so a constant input passes with gain 1. Changing one array without the other alters
// that gain.
const double kEmg25B[5] = {3.123897691708e-05, 0.0001249559076683, 0.0001874338615025, 0.0001249559076683,
                           3.123897691708e-05};
const double kEmg25A[5] = {1.0, -3.589733887112, 4.851275882519, -2.924052656162, 0.6630104843859};

const double kEmg36B[5] = {0.0001237558942029, 0.0004950235768118, 0.0007425353652176, 0.0004950235768118,
                           0.0001237558942029};
const double kEmg36A[5] = {1.0, -3.409523951738, 4.396716150016, -2.538122727057, 0.5529106230859};

// The power-frequency numerators are symmetric: b[k] = b[20 - k].
constexpr std::array<double, 21> Symmetric(const std::array<double, 11>& half)
{
    std::array<double, 21> b {};
    // Runs up to and including the centre: k = 0 fills b[0] and b[20], k = 9 fills b[9] and b[11],
    // and k = 10 writes b[10] twice with the same value.
    for (int k = 0; k <= 10; ++k) {
        b[k] = half[k];
        b[20 - k] = half[k];
    }
    return b;
}

constexpr std::array<double, 21> kPower50B =
    Symmetric({0.03832100763063, -0.3186247405757, 1.171096147278, -2.30677868469, 1.900385024551, 2.181255717858,
               -8.474932427622, 10.48322512897, -2.899151937421, -10.03907108971, 16.52857703488});
// The terms alternate in sign and reach about 9607, so they largely cancel when summed. At order
// 20 even slightly rounded digits can move the poles, so keep them as written.
const double kPower50A[21] = {1.0,
                              -12.95729814333,
                              82.36084625838,
                              -340.9190952539,
                              1029.166286016,
                              -2405.414928471,
                              4511.39431275,
                              -6945.989352771,
                              8909.249804295,
                              -9607.137537168,
                              8751.910326659,
                              -6743.688377623,
                              4385.266558512,
                              -2392.188412634,
                              1083.328694114,
                              -400.7068529426,
                              118.122793878,
                              -26.73259353811,
                              4.375467537144,
                              -0.4654722644873,
                              0.02485611746213};

constexpr std::array<double, 21> kPower60B = Symmetric(
    {0.00199472299231, -0.003893086115, -0.00891524223047, 0.02850939604901, 0.0042696373456, -0.08313727693643,
     0.05507353999342, 0.11767323328984, -0.16515712408449, -0.05909572264563, 0.22558201917152});
const double kPower60A[21] = {1.0,
                              -11.326195980113,
                              62.6902185784703,
                              -224.883994487703,
                              585.362567047536,
                              -1173.8090521524,
                              1879.81919444988,
                              -2460.18220865133,
                              2670.56222637673,
                              -2426.64195458214,
                              1854.62704787717,
                              -1193.49369663269,
                              645.123172309424,
                              -291.120593969847,
                              108.535318926168,
                              -32.8940187772919,
                              7.90923462512755,
                              -1.45347085868808,
                              0.191961105507428,
                              -0.0161930760152646,
                              0.000664046701162104};

// The denominator comes before the numerator; both are const double*, so swapping them would still
// compile. The count must equal the length of both arrays.
const FilterCoefficientSet kEmg25 {5, kEmg25A, kEmg25B};
const FilterCoefficientSet kEmg36 {5, kEmg36A, kEmg36B};
const FilterCoefficientSet kPower50 {21, kPower50A, kPower50B.data()};
const FilterCoefficientSet kPower60 {21, kPower60A, kPower60B.data()};

} // namespace

const FilterCoefficientSet& EmgCoefficients25Hz()
{
    return kEmg25;
}
const FilterCoefficientSet& EmgCoefficients36Hz()
{
    return kEmg36;
}
const FilterCoefficientSet& PowerCoefficients50Hz()
{
    return kPower50;
}
const FilterCoefficientSet& PowerCoefficients60Hz()
{
    return kPower60;
}

const FilterCoefficientSet& EmgCoefficientsFor(int emgType)
{
    // Only 1 is tested for, so 0, 2 or a negative value gives the 25 Hz set.
    return emgType == 1 ? kEmg36 : kEmg25;
}

const FilterCoefficientSet& PowerCoefficientsFor(int mainsType)
{
    // The fallback is the higher frequency here, unlike the EMG choice: a value such as 2 gives
    // the 60 Hz set.
    return mainsType == 0 ? kPower50 : kPower60;
}
