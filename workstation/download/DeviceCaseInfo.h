#pragma once
// One case stored on a cart, as the case-download dialog lists it, from the
// cart's serial link or from its archive on a USB disk.

#include <string>

struct tgDEVICECASEINFO {
    std::string szCaseID;   // patient number typed on the cart
    std::string szName;     // patient name
    std::string szDateTime; // acquisition time, "T" replaced by a blank
    std::string Sex;        // display text, or empty
    std::string iAge;
    std::string iHeight;
    std::string iWeight;
    std::string Reserved1;
    std::string szID; // the cart's record key; its case files are named after it
    std::string Reserved2;
    std::string szOperator;
    std::string InHospitalID;
    std::string RoomID;
    std::string BedID;
    std::string szSection;
    std::string Custom1;
    std::string Custom2;
    std::string Custom3;
    std::string samplestyle = "0"; // sample-style code
    int RowIndex = -1;             // number on the cart / row in patients.db; -1 never filled
    int Reserved3 = 0;
    int LocalState = 0; // 0 not in the store, 1 there but deleted, 2 there or downloaded now
    std::string LocalCaseID;
    std::string szMonita;   // statement text shown in the list
    std::string szDiagnose; // colon-separated statement codes
    int HighRate = 0;       // 1: the files hold 1000 samples per second, not 400
};
