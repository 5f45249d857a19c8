/* wordcount.c - counts lines, words and bytes of its standard input. */
#include <ctype.h>
#include <stdio.h>

int main(void)
{
	long lines = 0, words = 0, bytes = 0;
	int c, inWord = 0;

	while ((c = getchar()) != EOF) {
		++bytes;
		if (c == '\n')
			++lines;
		if (isspace(c)) {
			inWord = 0;
		} else if (!inWord) {
			inWord = 1;
			++words;
		}
	}
	printf("%ld %ld %ld\n", lines, words, bytes);	/* like wc(1) */
	return 0;
}
