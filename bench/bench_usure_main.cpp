// The wear trend's benchmark alone, for a quick run while it is tuned.
#include "usure.h"

int main()
{
    mesurerUsure();
    return 0;
}
