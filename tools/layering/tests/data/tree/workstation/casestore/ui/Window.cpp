// A window of the case manager is no part of the store.
std::string Pace(const std::string& folder)
{
    return folder + "/" + CaseMember::kPace[0];
}
