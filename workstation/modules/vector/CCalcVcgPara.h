// The VCG loop parameters of a case: maximum vectors, rotation sense and
// instantaneous QRS vectors of the P, QRS and T loops of the averaged Frank
// beat in the frontal, right sagittal and horizontal planes, and the share
// of the QRS loop area in each quadrant of a plane.
//
// The averaged beat comes from the Frank diagnosis file (DiagnoseF.kdx):
// three interleaved int16 leads X, Y, Z of the file's sample count (1 ms
// each; the analysis writes 1000), counts of 2.25 uV, with the six wave
// boundaries of its GlobalMeasure. Each lead is smoothed once with a 5-point
// weighted average before use. Callers size their copies by
// GetSampleCount(), never by 1000.
//
// Each loop's maximum vector is searched from its own onset to its own
// offset; the angle between the QRS and T maxima is an acos whose argument
// is held to [-1, 1], as every asin argument here.
//
// A beat is taken only when its file is whole and its boundaries lie inside
// it (0 <= each boundary < samples, onset <= offset within each wave, QRS
// onset + 40 < samples); any other file counts as no beat: sample count 0,
// the record and shares keep what they held. GetBeatFile tells a damaged
// file from a missing one, so that no caller takes a damaged file for a
// case whose Frank leads were never analysed.
#pragma once

#include "workstation/core/CaseMemberFiles.h"
#include "workstation/modules/vector/VcgParam.h"

#include <vector>

class CCalcVcgPara {
public:
    // Boundary indices into the six-int boundary arrays.
    enum Boundary { kPOn = 0, kPOff, kQrsOn, kQrsOff, kTOn, kTOff, kBoundaryCount };
    static constexpr int kQuadrantShares = 12; // plane-major, quadrants I..IV
    // What the last Calculate found of DiagnoseF.kdx.
    enum class BeatFile {
        Missing, // no such file: the Frank leads were never analysed
        Damaged, // there, but no whole beat with boundaries inside it
        Loaded,
    };

    // The Frank modules have 3 leads; the files are those of paths.
    CCalcVcgPara(int leadCount, const CasePaths& paths);
    virtual ~CCalcVcgPara();

    // Loads the averaged Frank beat (rebuilding commonF.kdx when it is not
    // 12 bytes and refreshSummary is set; a report page, which never
    // changes the case, leaves it), then computes the record and the
    // quadrant shares. Repeatable; each call reloads the case files.
    void Calculate(bool refreshSummary = true);

    // Copies the record into out. Results: out.
    VCG_PARAM* GetParams(VCG_PARAM* out) const;

    // Copies GetSampleCount() values of each lead (smoothed counts), the six
    // boundaries and the twelve quadrant shares (percent).
    void GetLoops(float* x, float* y, float* z, int* boundaries, float* shares) const;
    int GetSampleCount() const { return m_sampleCount; }
    BeatFile GetBeatFile() const { return m_beatFile; }

    // The loop parameters of n samples of x, y, z with six boundaries. Used
    // by Calculate and by callers that moved a boundary on their own copy.
    // Results: true when out was written; false, out untouched, when this
    // calculator holds no beat or the boundaries do not fit n samples.
    bool CalcLoopParams(const float* x, const float* y, const float* z, const int* boundaries, int n,
                        VCG_PARAM* out) const;
    // The twelve QRS quadrant shares of the same data. All twelve are set to
    // 0 first; when this calculator holds no beat, or the boundaries do not
    // fit its sample count, they stay 0.
    void CalcQuadrantAreas(const float* x, const float* y, const float* z, const int* boundaries, float* shares) const;

    // Helpers of the calculation, public for their own tests.
    // Folds a in 0..90 degrees into (-180, 180] by the signs of dh and dv.
    static float FoldAngle(float a, double dh, double dv);
    // 1 when the step from angle a1 to a2 (degrees) turns clockwise.
    static int IsClockwiseStep(float a1, float a2);
    // Signed area swept from point (a, b) to point (x, y) about the origin.
    static double SectorArea(double a, double b, double x, double y);
    // The rotation text of a loop (0 P, 1 QRS, 2 T) from s, its count of
    // clockwise steps, and h, a tenth of its span: "CW", "CCW" or "8".
    static const char* RotationText(int loop, int s, int h);
    // Quadrant 0..3 (I..IV) of a point relative to the QRS onset; -1 for the
    // onset point itself.
    static int Quadrant(double dh, double dv);
    // The in-place smoothing of one lead.
    static void SmoothLead(float* s, int n);

private:
    bool LoadBeat(bool refreshSummary);

    int m_leadCount;
    CasePaths m_paths;
    int m_sampleCount = 0;
    BeatFile m_beatFile = BeatFile::Missing;
    std::vector<float> m_x;
    std::vector<float> m_y;
    std::vector<float> m_z;
    int m_boundaries[kBoundaryCount] = {};
    VCG_PARAM m_result;
    float m_shares[kQuadrantShares] = {};
};
