// Tests make case folders of their own.
void Make(const std::string& folder)
{
    Write(folder + "/ecg.kdx", MakeCasePaths(folder).raw[0]);
}
