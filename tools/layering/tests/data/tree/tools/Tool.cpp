// A tool reads the current case.
int main()
{
    return Read(CurrentCasePaths().qt) + Read(R"(raw "ecg.kdx" inside)");
}
