/* A small program to look at. */
#include <stdio.h>
#include <string.h>

struct point {
    int x;
    int y;
};

/* Returns the squared distance, with no square root; for p=(1,2) and q=(4,6), dx=-3 and dy=-4, so
   9+16 gives 25, which main prints. */
static int distance(struct point a, struct point b)
{
    int dx = a.x - b.x;
    int dy = a.y - b.y;
    return dx * dx + dy * dy;
}

int main(int argc, char **argv)
{
    struct point p = {1, 2};
    struct point q = {4, 6};
    printf("%d\n", distance(p, q));
    for (int i = 0; i < argc; i++)
        printf("arg %d: %s\n", i, argv[i]);
    /* The argc check comes first, so argv[1] is read only when it exists. */
    if (argc > 1 && strcmp(argv[1], "-v") == 0)
        puts("verbose");
    return 0;
}
