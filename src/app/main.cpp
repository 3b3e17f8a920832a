// Entry point of the game. The start-up sequence grows here.
int main(int, char**)
{
    return 0;
}
