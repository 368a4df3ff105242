// The cart program. Start-up comes with the cart shell.
int main()
{
    return 0;
}
