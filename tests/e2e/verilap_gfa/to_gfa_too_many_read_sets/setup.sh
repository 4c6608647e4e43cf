# One node with coverage of 62 read sets, one more than GFA tags can name.
awk 'BEGIN {
  printf "{\"nodes\": [{ \"data\": { \"id\": \"n1\", \"sequence\": \"ACGT\", \"coverage\":["
  for (j = 1; j <= 62; j++) printf "%s{\"id\":\"file_%d\", \"avg_coverage\": 1.00}", (j > 1 ? "," : ""), j
  printf "]}}], \"edges\": []}\n"
}' > coverage.json
